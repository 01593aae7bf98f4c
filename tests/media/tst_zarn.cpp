// The zarn demuxer on hand-built containers: probing, header and streams,
// the packet table with its size widths and surplus entries, the derived index (positions,
// timestamps, distances), packets and their flags, and the three seek modes around their
// margins. The malformed-file table is in tst_zarn_malformed.cpp.
#include "ZarnBuilder.h"

#include "media/CacheFile.h"
#include "media/ZarnDemuxer.h"
#include "tests/fuzz/zarn_fuzz.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct Pkt
{
    int stream = -1;
    QByteArray data;
    int flags = 0;
    int64_t pts = 0;
    int64_t pos = 0;
};

std::vector<Pkt> ReadAll(AVFormatContext* fmt, int max = 1 << 20)
{
    std::vector<Pkt> out;
    AVPacket* pkt = av_packet_alloc();
    while (int(out.size()) < max && av_read_frame(fmt, pkt) >= 0) {
        Pkt p;
        p.stream = pkt->stream_index;
        p.data = QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size);
        p.flags = pkt->flags;
        p.pts = pkt->pts;
        p.pos = pkt->pos;
        out.push_back(p);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return out;
}

ZarnInfo Info(AVFormatContext* fmt)
{
    ZarnInfo info {};
    zarn_get_info(fmt, &info);
    return info;
}

// The seek-test layout: four blocks of a seek point followed by 19 audio packets,
// [K a×19] × blocks. D is chosen so that A / D = 4: five seconds are 20 audio packets
// (seek_margin 20) and, with 19 × 4 audio packets in 19 s, P = 250 ms exactly.
ZarnBuilder Blocks(int blocks, uint32_t duration)
{
    QByteArray pattern;
    for (int b = 0; b < blocks; b++)
        pattern += 'K' + QByteArray(19, 'a');
    return ZarnBuilder::Pattern(pattern, duration);
}

// Table position of audio packet k in Blocks().
int BlockPosition(int k)
{
    return k / 19 * 20 + 1 + k % 19;
}

} // namespace

class TestZarn : public QObject
{
    Q_OBJECT

    std::unique_ptr<CacheReader> reader;

    // Opens a container through the same kind of byte stream as the player.
    AVFormatContext* Open(const QByteArray& container, const QString& seedName = QString())
    {
        if (!seedName.isEmpty())
            ZarnBuilder::WriteSeed(QStringLiteral("zarn-") + seedName, container);
        reader = std::make_unique<CacheReader>();
        QString error;
        if (!reader->OpenContainer(container, &error)) {
            qWarning("open: %s", qPrintable(error));
            return nullptr;
        }
        return reader->format();
    }

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_FATAL); }
    void cleanup() { reader.reset(); }

    void probeScoresMagicOnly_data();
    void probeScoresMagicOnly();
    void probeInputLeavesOtherFormatsToTheLibrary();
    void audioOnlyFileHasOneStream();
    void videoFileHasTwoStreams();
    void sizeFieldWidthFollowsHighNibble_data();
    void sizeFieldWidthFollowsHighNibble();
    void surplusAudioEntriesAreIgnored();
    void timestampsFollowAudioPackets();
    void positionsFollowTheTable();
    void distanceValues();
    void flagByteIsDroppedAndSetsFlags_data();
    void flagByteIsDroppedAndSetsFlags();
    void audioOnlySeekGoesToTOverP_data();
    void audioOnlySeekGoesToTOverP();
    void seekChoosesSeekPoint_data();
    void seekChoosesSeekPoint();
    void shortReadIsRetried();
    void againAtAPacketBoundaryIsRetried();
    void playableTimeScanReadsAudioIndex();
    void fuzzRegressionsAndSeedsRunClean();
};

void TestZarn::probeScoresMagicOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("score");
    QTest::newRow("magic") << QByteArray("mp4s") << 100;
    QTest::newRow("magic and more") << QByteArray("mp4s\0\1", 6) << 100;
    QTest::newRow("three bytes") << QByteArray("mp4") << 0;
    QTest::newRow("upper case") << QByteArray("MP4S") << 0;
    QTest::newRow("mp4 box") << QByteArray("\0\0\0\x20"
                                           "ftypisom",
                                           12)
                             << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestZarn::probeScoresMagicOnly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, score);
    QByteArray padded = bytes + QByteArray(AVPROBE_PADDING_SIZE, '\0');
    AVProbeData pd {};
    pd.filename = "";
    pd.buf = reinterpret_cast<unsigned char*>(padded.data());
    pd.buf_size = bytes.size();
    QCOMPARE(zarn_probe(&pd), score);
}

void TestZarn::probeInputLeavesOtherFormatsToTheLibrary()
{
    // A zarn container is found before the library's demuxers are asked; an MP4 is left to
    // the library, which then finds its own demuxer over the same byte stream.
    AVFormatContext* fmt = Open(ZarnBuilder().Audio().Build(), QStringLiteral("probe"));
    QVERIFY(fmt);
    QCOMPARE(fmt->iformat, &ff_zarn_demuxer);
    QVERIFY(zarn_is_zarn(fmt));

    const QString mp4 = QStringLiteral(QUILLON_MEDIA_DIR "/av.mp4");
    QFile file(mp4);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(mp4));
    QByteArray bytes = file.readAll();
    CacheReader probeOnly;
    QString error;
    QVERIFY(!probeOnly.OpenContainer(bytes, &error)); // CacheReader takes zarn only
    QVERIFY(error.contains(QLatin1String("mp4s")));

    struct Mem
    {
        QByteArray data;
        int64_t pos = 0;
    } mem {bytes, 0};
    auto read = [](void* o, uint8_t* buf, int n) -> int {
        auto* m = static_cast<Mem*>(o);
        const int64_t left = m->data.size() - m->pos;
        if (left <= 0)
            return AVERROR_EOF;
        n = int(qMin<int64_t>(n, left));
        memcpy(buf, m->data.constData() + m->pos, size_t(n));
        m->pos += n;
        return n;
    };
    auto seek = [](void* o, int64_t off, int whence) -> int64_t {
        auto* m = static_cast<Mem*>(o);
        if (whence & AVSEEK_SIZE)
            return m->data.size();
        m->pos = off;
        return 0;
    };
    auto* buffer = static_cast<uint8_t*>(av_malloc(131072));
    AVIOContext* pb = avio_alloc_context(buffer, 131072, 0, &mem, read, nullptr, seek);
    QVERIFY(pb);
    QCOMPARE(zarn_probe_input(pb), nullptr);
    QCOMPARE(avio_tell(pb), 0);
    AVFormatContext* other = nullptr;
    QCOMPARE(zarn_open_input(&other, pb), 0);
    QVERIFY(!zarn_is_zarn(other));
    QVERIFY(QByteArray(other->iformat->name).contains("mp4"));
    const ZarnIndexEntry* entries = nullptr;
    QCOMPARE(zarn_audio_index(other, &entries), 0);
    QCOMPARE(entries, nullptr);
    avformat_close_input(&other);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

void TestZarn::audioOnlyFileHasOneStream()
{
    ZarnBuilder b;
    b.duration = 10;
    b.sampleFormat = 8;
    b.channels = 1;
    b.sampleRate = 22050;
    b.audioExtra = QByteArray::fromHex("1388");
    b.reserved = 7;
    b.Audio().Audio().Audio().Audio();
    AVFormatContext* fmt = Open(b.Build(), QStringLiteral("audio-only"));
    QVERIFY(fmt);
    QCOMPARE(fmt->nb_streams, 1u);
    QCOMPARE(fmt->start_time, 0);
    QCOMPARE(fmt->duration, 10 * 1000000LL);
    const AVStream* st = fmt->streams[0];
    const AVCodecParameters* par = st->codecpar;
    QCOMPARE(par->codec_type, AVMEDIA_TYPE_AUDIO);
    QCOMPARE(par->codec_id, AV_CODEC_ID_AAC);
    QCOMPARE(par->codec_tag, MKTAG('m', 'p', '4', 'a'));
    QCOMPARE(par->format, 8);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size),
             QByteArray::fromHex("1388"));
    QCOMPARE(par->ch_layout.nb_channels, 1);
    QCOMPARE(par->sample_rate, 22050);
    QCOMPARE(st->time_base.num, 1);
    QCOMPARE(st->time_base.den, 1000000);
    QCOMPARE(st->start_time, 0);
    QCOMPARE(st->duration, 10 * 1000000LL);
    QCOMPARE(st->avg_frame_rate.num, 4); // A/D, not reduced
    QCOMPARE(st->avg_frame_rate.den, 10);
    QCOMPARE(st->r_frame_rate.num, 4);
    QCOMPARE(st->r_frame_rate.den, 10);
    const ZarnInfo info = Info(fmt);
    QCOMPARE(info.reserved, 7);
    QCOMPARE(info.has_video, 0);
    QCOMPARE(info.nb_entries, 4u);
    QCOMPARE(info.next_entry, 0);
    QCOMPARE(info.packet_duration, 2500000);
    QCOMPARE(info.seek_margin, 0); // (4 / 10) * 5 with integer division first
    QCOMPARE(int(ReadAll(fmt).size()), 4);
}

void TestZarn::videoFileHasTwoStreams()
{
    ZarnBuilder b = ZarnBuilder::Pattern("KaIaIaNa", 2);
    b.hasVideo = 3; // any nonzero value
    b.pixelFormat = 12;
    b.width = 1280;
    b.height = 720;
    AVFormatContext* fmt = Open(b.Build(), QStringLiteral("video"));
    QVERIFY(fmt);
    QCOMPARE(fmt->nb_streams, 2u);
    const AVStream* st = fmt->streams[1];
    const AVCodecParameters* par = st->codecpar;
    QCOMPARE(par->codec_type, AVMEDIA_TYPE_VIDEO);
    QCOMPARE(par->codec_id, AV_CODEC_ID_H264);
    QCOMPARE(par->codec_tag, MKTAG('a', 'v', 'c', '1'));
    QCOMPARE(par->format, 12);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size),
             b.videoExtra);
    QCOMPARE(par->width, 1280);
    QCOMPARE(par->height, 720);
    QCOMPARE(st->avg_frame_rate.num, 4);
    QCOMPARE(st->avg_frame_rate.den, 2);
    QCOMPARE(st->duration, 2 * 1000000LL);
    QCOMPARE(fmt->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    QCOMPARE(Info(fmt).has_video, 3);
    const std::vector<Pkt> packets = ReadAll(fmt);
    QCOMPARE(int(packets.size()), 8);
    const int streams[] = {1, 0, 1, 0, 1, 0, 1, 0};
    for (int i = 0; i < 8; i++)
        QCOMPARE(packets[size_t(i)].stream, streams[i]);
}

void TestZarn::sizeFieldWidthFollowsHighNibble_data()
{
    QTest::addColumn<int>("nibble");
    QTest::addColumn<uint>("size");
    for (int n = 0; n < 16; n++) {
        const int width = n >= 1 && n <= 3 ? n : 4;
        const uint size = width == 1 ? 200u : width == 2 ? 300u : width == 3 ? 70000u : 66000u;
        QTest::addRow("high nibble %d, %d bytes", n, width) << n << size;
    }
}

void TestZarn::sizeFieldWidthFollowsHighNibble()
{
    QFETCH(int, nibble);
    QFETCH(uint, size);
    ZarnBuilder b;
    b.table.push_back({uint8_t(nibble << 4), size, -1}); // audio
    b.table.push_back({uint8_t((nibble << 4) | 2), size, -1}); // video seek point
    b.table.push_back({0x10, 5, -1}); // audio, one-byte size
    b.hasVideo = 1;
    AVFormatContext* fmt = Open(b.Build(), QStringLiteral("width-%1").arg(nibble));
    QVERIFY(fmt);
    const ZarnInfo info = Info(fmt);
    QCOMPARE(info.nb_entries, 3u);
    QCOMPARE(zarn_entry(fmt, 0)->size, int(size));
    QCOMPARE(zarn_entry(fmt, 1)->size, int(size));
    QCOMPARE(zarn_entry(fmt, 2)->size, 5);
    QCOMPARE(zarn_entry(fmt, 1)->pos, info.data_start + size);
    QCOMPARE(zarn_entry(fmt, 2)->pos, info.data_start + 2 * size);
    const std::vector<Pkt> packets = ReadAll(fmt);
    QCOMPARE(int(packets.size()), 3);
    for (int i = 0; i < 3; i++)
        QCOMPARE(packets[size_t(i)].data, b.Payload(i));
}

void TestZarn::surplusAudioEntriesAreIgnored()
{
    // A = 2, V = 2, and the table lists a third audio entry: it is ignored and has no data,
    // and so only one video entry finds room in the A + V entries.
    ZarnBuilder b = ZarnBuilder::Pattern("aaav", 4);
    b.audioCount = 2;
    b.videoCount = 2;
    b.table[3].code = 0x12;
    const QByteArray container = b.Build();
    QCOMPARE(b.Placed(), (std::vector<int> {0, 1, 3}));
    AVFormatContext* fmt = Open(container, QStringLiteral("surplus-audio"));
    QVERIFY(fmt);
    const ZarnInfo info = Info(fmt);
    QCOMPARE(info.nb_entries, 3u);
    QCOMPARE(info.nb_audio, 2);
    QCOMPARE(info.nb_video, 1);
    // The data area holds the three placed packets and nothing for the surplus entry.
    QCOMPARE(zarn_entry(fmt, 2)->pos + zarn_entry(fmt, 2)->size, int64_t(container.size()));
    const std::vector<Pkt> packets = ReadAll(fmt);
    QCOMPARE(int(packets.size()), 3);
    QCOMPARE(packets[0].data, b.Payload(0));
    QCOMPARE(packets[1].data, b.Payload(1));
    QCOMPARE(packets[2].data, b.Payload(3));
    QCOMPARE(packets[2].stream, 1);
    QCOMPARE(packets[2].pts, 2 * info.packet_duration); // after both placed audio packets
}

void TestZarn::timestampsFollowAudioPackets()
{
    // D = 10, A = 3: P = 10,000,000 / 3 = 3,333,333 (integer division).
    ZarnBuilder b = ZarnBuilder::Pattern("KIaIaNaI", 10);
    AVFormatContext* fmt = Open(b.Build(), QStringLiteral("timestamps"));
    QVERIFY(fmt);
    const int64_t P = 3333333;
    QCOMPARE(Info(fmt).packet_duration, P);
    const std::vector<Pkt> packets = ReadAll(fmt);
    // Each video packet has the timestamp of the next audio packet; after the last audio
    // packet, A × P.
    const int64_t expected[] = {0, 0, 0, P, P, 2 * P, 2 * P, 3 * P};
    QCOMPARE(int(packets.size()), 8);
    for (int i = 0; i < 8; i++) {
        QCOMPARE(packets[size_t(i)].pts, expected[i]);
        QCOMPARE(zarn_entry(fmt, unsigned(i))->timestamp, expected[i]);
    }
}

void TestZarn::positionsFollowTheTable()
{
    ZarnBuilder b;
    b.Audio(10).Video(2, 300, 2).Audio(1).Video(1, 70000, 3).Audio(7, 4);
    const QByteArray container = b.Build();
    AVFormatContext* fmt = Open(container, QStringLiteral("positions"));
    QVERIFY(fmt);
    const ZarnInfo info = Info(fmt);
    QCOMPARE(info.data_start, int64_t(b.Head().size())); // right after the packet table
    int64_t pos = info.data_start;
    for (unsigned i = 0; i < info.nb_entries; i++) {
        QCOMPARE(zarn_entry(fmt, i)->pos, pos);
        pos += zarn_entry(fmt, i)->size;
    }
    QCOMPARE(pos, int64_t(container.size()));
}

void TestZarn::distanceValues()
{
    // Video: entries to the next seek point, counted back from the last video entry (0);
    // audio: the table position.
    const QByteArray pattern = "KIIaKIaNIaI";
    ZarnBuilder b = ZarnBuilder::Pattern(pattern, 3);
    AVFormatContext* fmt = Open(b.Build(), QStringLiteral("distances"));
    QVERIFY(fmt);
    // Video entries: K I I K I N I I. Entry e gets 0 when entry e+1 is a seek point, else
    // the value of e+1 plus 1; the last gets 0.
    const ZarnIndexEntry* video = nullptr;
    const int nv = zarn_video_index(fmt, &video);
    QCOMPARE(nv, 8);
    const int expected[] = {2, 1, 0, 4, 3, 2, 1, 0};
    for (int i = 0; i < nv; i++)
        QCOMPARE(video[i].min_distance, expected[i]);
    const ZarnIndexEntry* audio = nullptr;
    const int na = zarn_audio_index(fmt, &audio);
    QCOMPARE(na, 3);
    QCOMPARE(audio[0].min_distance, 3);
    QCOMPARE(audio[1].min_distance, 6);
    QCOMPARE(audio[2].min_distance, 9);
    // The packet's position field carries the distance value.
    const std::vector<Pkt> packets = ReadAll(fmt);
    QCOMPARE(packets[3].pos, 3);
    QCOMPARE(packets[0].pos, 2);
    QCOMPARE(packets[4].pos, 4);
}

void TestZarn::flagByteIsDroppedAndSetsFlags_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flag");
    QTest::addColumn<uint>("size");
    QTest::addColumn<int>("flags");
    QTest::newRow("audio, flag 0: key frame") << 0 << 0x00 << 5u << AV_PKT_FLAG_KEY;
    QTest::newRow("audio, discard") << 0 << 0x04 << 5u << (AV_PKT_FLAG_KEY | AV_PKT_FLAG_DISCARD);
    QTest::newRow("inter frame, flag 0") << 1 << 0x00 << 5u << 0;
    QTest::newRow("inter frame, flag key") << 1 << 0x01 << 5u << AV_PKT_FLAG_KEY;
    QTest::newRow("inter frame, disposable") << 1 << 0x10 << 5u << AV_PKT_FLAG_DISPOSABLE;
    QTest::newRow("seek point, flag 0") << 2 << 0x00 << 5u << AV_PKT_FLAG_KEY;
    QTest::newRow("other key frame, corrupt")
        << 3 << 0x02 << 5u << (AV_PKT_FLAG_KEY | AV_PKT_FLAG_CORRUPT);
    QTest::newRow("one-byte packet: empty payload") << 1 << 0x00 << 1u << 0;
    QTest::newRow("one-byte audio packet") << 0 << 0x01 << 1u << AV_PKT_FLAG_KEY;
    QTest::newRow("trusted flag is not taken from a file") << 1 << 0x08 << 3u << 0;
}

void TestZarn::flagByteIsDroppedAndSetsFlags()
{
    QFETCH(int, kind);
    QFETCH(int, flag);
    QFETCH(uint, size);
    QFETCH(int, flags);
    ZarnBuilder b;
    if (kind == 0)
        b.Audio(size, 1, flag);
    else
        b.Audio().Video(kind, size, 1, flag);
    AVFormatContext* fmt
        = Open(b.Build(), QStringLiteral("flags-%1-%2-%3").arg(kind).arg(flag).arg(size));
    QVERIFY(fmt);
    const std::vector<Pkt> packets = ReadAll(fmt);
    const Pkt& p = packets.back();
    QCOMPARE(p.stream, kind == 0 ? 0 : 1);
    QCOMPARE(p.flags, flags);
    QCOMPARE(p.data.size(), int(size) - 1);
    QCOMPARE(p.data, b.Payload(int(b.table.size()) - 1));
}

void TestZarn::audioOnlySeekGoesToTOverP_data()
{
    // D = 10, A = 40: P = 250,000 us.
    QTest::addColumn<qint64>("t");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("next");
    QTest::newRow("start") << qint64(0) << 0 << 0;
    QTest::newRow("inside packet 0") << qint64(249999) << 0 << 0;
    QTest::newRow("packet 1") << qint64(250000) << 4 << 1; // AVSEEK_FLAG_ANY, as the decoder
    QTest::newRow("middle, backward") << qint64(5000000) << 1 << 20;
    QTest::newRow("middle, forward") << qint64(5100000) << 16 << 20;
    QTest::newRow("near the end") << qint64(9800000) << 0 << 39;
    QTest::newRow("last packet") << qint64(9999999) << 0 << 39;
    QTest::newRow("duration: clamped to A - 1") << qint64(10000000) << 0 << 39;
    QTest::newRow("beyond") << qint64(3600000000LL) << 16 << 39;
}

void TestZarn::audioOnlySeekGoesToTOverP()
{
    QFETCH(qint64, t);
    QFETCH(int, flags);
    QFETCH(int, next);
    ZarnBuilder b = ZarnBuilder::Pattern(QByteArray(40, 'a'), 10);
    AVFormatContext* fmt = Open(b.Build(), QStringLiteral("audio-seek"));
    QVERIFY(fmt);
    ReadAll(fmt, 33); // no margins without video: the current position does not matter
    QCOMPARE(av_seek_frame(fmt, 0, t, flags), 0);
    QCOMPARE(Info(fmt).next_entry, next);
    const std::vector<Pkt> packets = ReadAll(fmt, 1);
    QCOMPARE(int(packets.size()), 1);
    QCOMPARE(packets[0].pts, int64_t(next) * 250000);
}

void TestZarn::seekChoosesSeekPoint_data()
{
    // Containers of [K a×19] blocks (Blocks above): seek points at table positions 0, 20, 40,
    // 60, ...; audio packet k at BlockPosition(k); five seconds are 20 entries (seek_margin).
    // Columns: the layout, the current position (packets read since opening), the target
    // audio packet (t = k × P + 1), the flags, and the expected next_entry.
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("next");
    const QByteArray four = "blocks4"; // 80 entries: no end margin

    // k = 40: j = 43, back = 40, fwd = 60.
    QTest::newRow("forward, seek point before about 3 s ahead: after the target")
        << four << 28 << 40 << 16 << 60;
    QTest::newRow("forward, seek point before about 6 s ahead: before the target")
        << four << 16 << 40 << 16 << 40;
    QTest::newRow("forward, back exactly 21 entries ahead: before") << four << 19 << 40 << 16 << 40;
    QTest::newRow("forward, back exactly 20 entries ahead: after") << four << 20 << 40 << 16 << 60;
    // k = 20: j = 22, back = 20, fwd = 40.
    QTest::newRow("backward, seek point after more than 5 s behind: after the target")
        << four << 61 << 20 << 1 << 40;
    QTest::newRow("backward, seek point after exactly 20 entries behind: before")
        << four << 60 << 20 << 1 << 20;
    QTest::newRow("backward, seek point after about 3 s behind: before")
        << four << 52 << 20 << 1 << 20;
    QTest::newRow("backward from the start") << four << 0 << 40 << 1 << 40;
    // Nearest: k = 40 (j = 43), k = 48 (j = 51), k = 47 (j = 50, a tie).
    QTest::newRow("nearest, back nearer") << four << 0 << 40 << 0 << 40;
    QTest::newRow("nearest, fwd nearer") << four << 0 << 48 << 0 << 60;
    QTest::newRow("nearest, tie goes to fwd") << four << 0 << 47 << 0 << 60;
    QTest::newRow("nearest, AVSEEK_FLAG_ANY is nearest too") << four << 0 << 47 << 4 << 60;
    // Last block: no seek point after the target (fwd = nb_entries = 80).
    QTest::newRow("nearest, no seek point after: end of file") << four << 0 << 75 << 0 << 80;
    QTest::newRow("backward, no seek point after: before") << four << 0 << 70 << 1 << 60;
    QTest::newRow("duration: k clamped to A - 1") << four << 0 << 76 << 16 << 60;
    QTest::newRow("far beyond the duration") << four << 0 << 100000 << 0 << 80;

    // No seek point before the target: every mode falls back to the one after it.
    const QByteArray late = "late"; // a×10 K a×19 K a×9: seek points at 10 and 30
    QTest::newRow("no seek point before, forward") << late << 0 << 3 << 16 << 10;
    QTest::newRow("no seek point before, backward") << late << 0 << 3 << 1 << 10;
    QTest::newRow("no seek point before, nearest") << late << 0 << 3 << 0 << 10;
    QTest::newRow("no seek point before, nearest, far") << late << 35 << 9 << 0 << 10;

    // End margin: 120 entries; a candidate above 120 - 100 = 20 becomes the seek point
    // before the target.
    const QByteArray six = "blocks6";
    QTest::newRow("end margin: forward candidate after the target -> before")
        << six << 30 << 40 << 16 << 40;
    QTest::newRow("end margin: nearest candidate after the target -> before")
        << six << 0 << 48 << 0 << 40;
    QTest::newRow("end margin: candidate 20 is not above nb - 100") << six << 0 << 5 << 16 << 20;
    QTest::newRow("end margin: candidate at the end of file -> before")
        << six << 0 << 113 << 0 << 100;
    // Exactly 100 entries: the end margin applies (every candidate above 0); 99: it does not.
    QTest::newRow("end margin from 100 entries on") << QByteArray("blocks5") << 0 << 48 << 0 << 40;
    QTest::newRow("no end margin with 99 entries")
        << QByteArray("blocks5less1") << 0 << 48 << 0 << 60;
    // End margin with no seek point before: next_entry -1, then end of file.
    QTest::newRow("end margin, no seek point before: end of file")
        << QByteArray("lateend") << 0 << 50 << 16 << -1;
}

void TestZarn::seekChoosesSeekPoint()
{
    QFETCH(QByteArray, layout);
    QFETCH(int, current);
    QFETCH(int, k);
    QFETCH(int, flags);
    QFETCH(int, next);
    ZarnBuilder b;
    if (layout == "blocks4") {
        b = Blocks(4, 19); // A = 76, D = 19: P = 250,000, margin 20
    } else if (layout == "blocks6") {
        b = Blocks(6, 28); // A = 114, D = 28: margin (114 / 28) × 5 = 20
    } else if (layout == "blocks5") {
        b = Blocks(5, 23); // A = 95, D = 23: margin 20
    } else if (layout == "blocks5less1") {
        b = Blocks(5, 23);
        b.table.pop_back(); // A = 94, D = 23: margin 20
    } else if (layout == "late") {
        b = ZarnBuilder::Pattern(QByteArray(10, 'a') + 'K' + QByteArray(19, 'a') + 'K'
                                     + QByteArray(9, 'a'),
                                 9); // A = 38, D = 9: margin 20
    } else if (layout == "lateend") {
        b = ZarnBuilder::Pattern(QByteArray(110, 'a') + 'K' + QByteArray(9, 'a'),
                                 29); // A = 119, D = 29: margin 20
    }
    AVFormatContext* fmt = Open(b.Build(), QStringLiteral("seek-") + QString::fromLatin1(layout));
    QVERIFY(fmt);
    const ZarnInfo info = Info(fmt);
    QCOMPARE(info.seek_margin, 20);
    if (layout.startsWith("blocks"))
        QCOMPARE(zarn_entry(fmt, unsigned(BlockPosition(qMin(k, info.nb_audio - 1))))->flags, 0);
    QCOMPARE(int(ReadAll(fmt, current).size()), current);
    QCOMPARE(Info(fmt).next_entry, current);
    const int64_t t = int64_t(k) * info.packet_duration + 1;
    QCOMPARE(av_seek_frame(fmt, 1, t, flags), 0);
    QCOMPARE(Info(fmt).next_entry, next);
    // The next read starts there (or reports the end of the file).
    AVPacket* pkt = av_packet_alloc();
    const int r = av_read_frame(fmt, pkt);
    if (next >= 0 && unsigned(next) < info.nb_entries) {
        QCOMPARE(r, 0);
        QCOMPARE(pkt->pts, zarn_entry(fmt, unsigned(next))->timestamp);
    } else {
        QCOMPARE(r, AVERROR_EOF);
    }
    av_packet_free(&pkt);
}

void TestZarn::shortReadIsRetried()
{
    // A byte stream that cannot tell its size and ends inside a packet: the packet read is
    // short, returns AVERROR(EAGAIN), and the same packet stays pending.
    ZarnBuilder b;
    b.Audio(3).Audio(200);
    QByteArray container = b.Build();
    container.chop(100);
    reader = std::make_unique<CacheReader>();
    QString error;
    QVERIFY2(reader->OpenContainer(container, &error, false), qPrintable(error));
    AVFormatContext* fmt = reader->format();
    AVPacket* pkt = av_packet_alloc();
    QCOMPARE(av_read_frame(fmt, pkt), 0);
    av_packet_unref(pkt);
    QCOMPARE(av_read_frame(fmt, pkt), AVERROR(EAGAIN));
    QCOMPARE(Info(fmt).next_entry, 1);
    QCOMPARE(av_read_frame(fmt, pkt), AVERROR(EAGAIN));
    QCOMPARE(Info(fmt).next_entry, 1);
    av_packet_free(&pkt);
}

void TestZarn::againAtAPacketBoundaryIsRetried()
{
    // The player's byte source returns AVERROR(EAGAIN) when a seek is requested while it
    // waits. Here that happens exactly where the byte stream's first 131072 bytes
    // end, between two packets: the read fails with AVERROR(EAGAIN), and the next read
    // delivers the pending packet.
    ZarnBuilder b;
    b.Audio(100, 1).Audio(100, 3).Audio(50, 1);
    const int head = b.Head().size();
    b.table[1].size = uint32_t(131072 - head - 100);
    const QByteArray container = b.Build();
    struct Stream
    {
        QByteArray data;
        int64_t pos = 0;
        int calls = 0;
    } stream {container, 0, 0};
    auto read = [](void* o, uint8_t* buf, int n) -> int {
        auto* s = static_cast<Stream*>(o);
        if (++s->calls == 2)
            return AVERROR(EAGAIN);
        const int64_t left = s->data.size() - s->pos;
        if (left <= 0)
            return AVERROR_EOF;
        n = int(qMin<int64_t>(n, left));
        memcpy(buf, s->data.constData() + s->pos, size_t(n));
        s->pos += n;
        return n;
    };
    auto seek = [](void* o, int64_t off, int whence) -> int64_t {
        auto* s = static_cast<Stream*>(o);
        if (whence & AVSEEK_SIZE)
            return s->data.size();
        s->pos = off;
        return 0;
    };
    auto* buffer = static_cast<uint8_t*>(av_malloc(131072));
    AVIOContext* pb = avio_alloc_context(buffer, 131072, 0, &stream, read, nullptr, seek);
    AVFormatContext* fmt = nullptr;
    QCOMPARE(zarn_open_input(&fmt, pb), 0);
    AVPacket* pkt = av_packet_alloc();
    QCOMPARE(av_read_frame(fmt, pkt), 0);
    QCOMPARE(pkt->size, 99);
    av_packet_unref(pkt);
    QCOMPARE(av_read_frame(fmt, pkt), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size), b.Payload(1));
    av_packet_unref(pkt);
    QCOMPARE(stream.calls, 1); // the first 131072 bytes, all in one read
    QCOMPARE(av_read_frame(fmt, pkt), AVERROR(EAGAIN));
    QCOMPARE(Info(fmt).next_entry, 2);
    QCOMPARE(av_read_frame(fmt, pkt), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size), b.Payload(2));
    av_packet_unref(pkt);
    QCOMPARE(av_read_frame(fmt, pkt), AVERROR_EOF);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

void TestZarn::playableTimeScanReadsAudioIndex()
{
    // What DlTimeEmit reads: the audio entries' positions and timestamps, in
    // increasing order, inside the container.
    ZarnBuilder b = ZarnBuilder::Pattern("KaaIaIaaNaa", 8);
    const QByteArray container = b.Build();
    AVFormatContext* fmt = Open(container);
    QVERIFY(fmt);
    const ZarnIndexEntry* audio = nullptr;
    const int n = zarn_audio_index(fmt, &audio);
    QCOMPARE(n, 7);
    const int64_t P = Info(fmt).packet_duration;
    for (int i = 0; i < n; i++) {
        QCOMPARE(audio[i].timestamp, i * P);
        QVERIFY(audio[i].pos < container.size());
        if (i > 0)
            QVERIFY(audio[i].pos > audio[i - 1].pos);
    }
    // The scan: the first entry at or beyond `written`, the time of the one before it.
    const int64_t written = audio[4].pos;
    int found = -1;
    for (int i = 0; i < n && found < 0; i++)
        if (audio[i].pos >= written)
            found = i;
    QCOMPARE(found, 4);
    QCOMPARE(audio[found - 1].timestamp, 3 * P);
}

void TestZarn::fuzzRegressionsAndSeedsRunClean()
{
    // Every committed crash regression and seed through the fuzz harness's one step (the
    // clang fuzz build runs them under ASan and UBSan too, scripts/fuzz).
    int count = 0;
    for (const char* folder : {"tests/fuzz/crashes", "tests/fuzz/seeds"}) {
        QDir dir(QStringLiteral(QUILLON_SOURCE_DIR "/") + QLatin1String(folder));
        const QStringList files = dir.entryList(QDir::Files);
        for (const QString& name : files) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            zarn_fuzz_one(reinterpret_cast<const uint8_t*>(bytes.constData()),
                          size_t(bytes.size()));
            count++;
        }
    }
    qInfo("%d regression cases and seeds", count);
}

QTEST_GUILESS_MAIN(TestZarn)
#include "tst_zarn.moc"
