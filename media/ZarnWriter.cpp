/*
 * Repacks a media file with AAC audio and optional H.264 video into a zarn cache file without
 * re-encoding. A first pass spools each stream's packets to its own temporary file and keeps only
 * their sizes, kinds and times in memory. Those records give the duration, the interleaved table
 * order and the header; a second pass then copies the spools to the output in that order. Each
 * spool is read from front to back, so the table order must keep a stream's packets in the
 * sequence in which they were spooled.
 */
#include "ZarnWriter.h"

#include "CacheFile.h"
#include "ZarnDemuxer.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// One packet of the input, its bytes (flag byte first) kept in a spool file.
struct Packet
{
    int size = 0; // flag byte included
    int kind = 0; // 0 audio; video 1, 2, 3
    int64_t ts = 0; // audio: pts; video: dts (input stream time base); see VideoTimes
    int64_t pts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
    int64_t duration = 0;
};

// The video packets' decoding timestamps for interleaving. Some demuxers leave a packet's dts
// unset (Matroska at the start of a stream with B-frames): such a packet takes its pts, but
// never more than the next known dts, nor less than the previous packet's timestamp.
void VideoTimes(std::vector<Packet>& video)
{
    // The backward pass knows the nearest later dts; INT64_MAX means there is none. Packets with
    // pts 0, 120, 40, of which only the last has a dts (40), get 0, 40, 40.
    int64_t next = INT64_MAX;
    for (size_t i = video.size(); i-- > 0;) {
        Packet& p = video[i];
        if (p.dts != AV_NOPTS_VALUE) {
            p.ts = p.dts;
            next = p.dts;
        } else {
            p.ts = p.pts != AV_NOPTS_VALUE ? qMin(p.pts, next) : next;
        }
    }
    int64_t previous = INT64_MIN;
    for (Packet& p : video) {
        // Neither a pts nor a later dts was found: the packet shares its predecessor's time, or
        // gets 0 at the start.
        if (p.ts == INT64_MAX)
            p.ts = previous == INT64_MIN ? 0 : previous;
        // The merge in Pack compares only the front packet of each stream, so times must not go
        // backwards.
        p.ts = qMax(p.ts, previous);
        previous = p.ts;
    }
}

QString AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

QString CodecName(AVCodecID id)
{
    return QString::fromUtf8(avcodec_get_name(id));
}

// True when an H.264 access unit holds an IDR slice (NAL unit type 5). `lengthSize` is the
// NAL length-prefix size of AVCC ("avc1") packets, or 0 for Annex B start codes.
bool HasIdr(const uint8_t* d, int n, int lengthSize)
{
    if (lengthSize > 0) {
        int i = 0;
        while (i + lengthSize <= n) {
            uint32_t len = 0;
            for (int b = 0; b < lengthSize; b++)
                len = (len << 8) | d[i + b];
            i += lengthSize;
            // A length past the end of the packet stops the scan. The comparison is unsigned, so a
            // four-byte length with its top bit set is too long rather than negative.
            if (len > uint32_t(n - i))
                break;
            if (len > 0 && (d[i] & 0x1F) == 5)
                return true;
            i += int(len);
        }
        return false;
    }
    // A four-byte start code (00 00 00 01) is found too, from its second zero on.
    for (int i = 0; i + 3 < n; i++) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            if ((d[i + 3] & 0x1F) == 5)
                return true;
            // Together with the loop's own step this moves on to the NAL header byte.
            i += 2;
        }
    }
    return false;
}

// NAL length-prefix size from an avcC record, 0 when the configuration is Annex B or absent.
int NalLengthSize(const AVCodecParameters* par)
{
    // A first byte of 1 marks an avcC record, and the low two bits of byte 4 hold the prefix size
    // minus one: 0xFF gives 4.
    if (par->extradata_size >= 7 && par->extradata[0] == 1)
        return (par->extradata[4] & 3) + 1;
    return 0;
}

void Put8(QByteArray& b, unsigned v)
{
    b.append(char(v & 0xFF));
}

void Put16(QByteArray& b, unsigned v)
{
    Put8(b, v >> 8);
    Put8(b, v);
}

void Put24(QByteArray& b, unsigned v)
{
    Put8(b, v >> 16);
    Put16(b, v);
}

void Put32(QByteArray& b, uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v);
}

// A table entry with the narrowest size field: high nibble 1, 2, 3 for one to three bytes,
// 0 for four.
void PutEntry(QByteArray& b, int kind, uint32_t size)
{
    // For example, kind 2 with size 0x1234 becomes 22 12 34. The demuxer picks the field width
    // from the high nibble and the stream from the low one, where 0 is audio.
    if (size < 0x100) {
        Put8(b, 0x10 | kind);
        Put8(b, size);
    } else if (size < 0x10000) {
        Put8(b, 0x20 | kind);
        Put16(b, size);
    } else if (size < 0x1000000) {
        Put8(b, 0x30 | kind);
        Put24(b, size);
    } else {
        Put8(b, kind);
        Put32(b, size);
    }
}

struct InputCloser
{
    void operator()(AVFormatContext* s) const { avformat_close_input(&s); }
};

// Copies `count` bytes from `from` to `to` through `buffer`.
bool CopyBytes(QIODevice& from, QIODevice& to, qint64 count, QByteArray& buffer)
{
    while (count > 0) {
        // The buffer must not be empty: n would be 0 and the loop would never end. A short read or
        // write counts as failure.
        const qint64 n = qMin<qint64>(count, buffer.size());
        if (from.read(buffer.data(), n) != n || to.write(buffer.constData(), n) != n)
            return false;
        count -= n;
    }
    return true;
}

} // namespace

// Runs the full Pack and hands on two of its results; both outputs keep their old values on
// failure.
bool ZarnWriter::Pack(const QString& input, const QString& output, qint64* mediaSize,
                      int* durationSeconds, QString* error)
{
    Result result;
    if (!Pack(input, output, &result, error))
        return false;
    *mediaSize = result.mediaSize;
    *durationSeconds = result.duration;
    return true;
}

// Failures are reported through *error, which must not be null. After a failure *result may
// already hold some of the seek point and key frame counts.
bool ZarnWriter::Pack(const QString& input, const QString& output, Result* result, QString* error)
{
    *result = Result();
    const QString name = QFileInfo(input).fileName();
    auto fail = [&](const QString& text) {
        *error = text;
        return false;
    };

    // Open the input and choose its streams.
    AVFormatContext* raw = nullptr;
    int r = avformat_open_input(&raw, QFile::encodeName(input).constData(), nullptr, nullptr);
    if (r < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(input, AvError(r)));
    // From here on every return closes the input.
    std::unique_ptr<AVFormatContext, InputCloser> in(raw);
    if ((r = avformat_find_stream_info(in.get(), nullptr)) < 0)
        return fail(QStringLiteral("cannot read the streams of %1: %2").arg(name, AvError(r)));

    int ai = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    int vi = -1;
    // Takes the first real video stream. Cover art also appears as a video stream, and accepting
    // it would turn an audio lesson into one with video.
    for (unsigned i = 0; i < in->nb_streams; i++) {
        const AVStream* st = in->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            vi = int(i);
            break;
        }
    }
    const QString reencode
        = QStringLiteral("; re-encode it first, for example: ffmpeg -i %1 -c:v libx264 -c:a aac "
                         "lesson.mp4")
              .arg(name);
    if (ai < 0)
        return fail(QStringLiteral("%1 has no audio stream; a lesson needs AAC audio").arg(name));
    AVStream* ast = in->streams[ai];
    const AVCodecParameters* apar = ast->codecpar;
    if (apar->codec_id != AV_CODEC_ID_AAC)
        return fail(QStringLiteral("%1: the audio codec is %2, not AAC")
                        .arg(name, CodecName(apar->codec_id))
                    + reencode);
    if (apar->sample_rate <= 0 || apar->sample_rate > 0xFFFF)
        return fail(QStringLiteral("%1: the audio sample rate %2 Hz does not fit the zarn "
                                   "container (at most 65535 Hz); resample it, for example "
                                   "with ffmpeg -ar 48000")
                        .arg(name)
                        .arg(apar->sample_rate));
    if (apar->ch_layout.nb_channels <= 0 || apar->ch_layout.nb_channels > 0xFFFF)
        return fail(QStringLiteral("%1: the audio stream has no channel count").arg(name));
    if (apar->extradata_size > 0xFFFF)
        return fail(QStringLiteral("%1: the audio codec configuration is too long").arg(name));
    // A null vst means audio only from here on: no video spool, no video fields in the header and
    // an empty video list.
    AVStream* vst = vi >= 0 ? in->streams[vi] : nullptr;
    const AVCodecParameters* vpar = vst ? vst->codecpar : nullptr;
    if (vpar) {
        if (vpar->codec_id != AV_CODEC_ID_H264)
            return fail(QStringLiteral("%1: the video codec is %2, not H.264")
                            .arg(name, CodecName(vpar->codec_id))
                        + reencode);
        if (vpar->width <= 0 || vpar->height <= 0 || vpar->width > 0xFFFF || vpar->height > 0xFFFF)
            return fail(QStringLiteral("%1: the video size %2x%3 does not fit the zarn "
                                       "container")
                            .arg(name)
                            .arg(vpar->width)
                            .arg(vpar->height));
        if (vpar->extradata_size > 0xFFFF)
            return fail(QStringLiteral("%1: the video codec configuration is too long").arg(name));
    }
    const int lengthSize = vpar ? NalLengthSize(vpar) : 0;

    // Spool each stream's packets (flag byte + payload) in decoding order.
    const QString spoolTemplate
        = QFileInfo(output).absolutePath() + QStringLiteral("/.zarn-XXXXXX");
    // One spool per stream, because the table order can differ from the input's packet order and
    // is known only after the last packet. Each spool can then be read back without seeking
    // between packets. Both files are deleted when Pack returns.
    QTemporaryFile audioSpool(spoolTemplate), videoSpool(spoolTemplate);
    if (!audioSpool.open() || (vst && !videoSpool.open()))
        return fail(QStringLiteral("cannot write a temporary file beside %1").arg(output));
    std::vector<Packet> audio, video;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return fail(QStringLiteral("out of memory"));
    int64_t lastAudio = AV_NOPTS_VALUE;
    while ((r = av_read_frame(in.get(), pkt)) >= 0) {
        const bool isAudio = pkt->stream_index == ai;
        const bool isVideo = pkt->stream_index == vi;
        if (!isAudio && !isVideo) {
            av_packet_unref(pkt);
            continue;
        }
        // The limit covers the flag byte as well, as the table's size field does.
        if (pkt->size + 1 > ZARN_MAX_PACKET_SIZE) {
            const int size = pkt->size;
            av_packet_free(&pkt);
            return fail(QStringLiteral("%1: a packet of %2 bytes is too large for the zarn "
                                       "container")
                            .arg(name)
                            .arg(size));
        }
        Packet p;
        p.size = pkt->size + 1;
        p.duration = pkt->duration;
        // The low byte of the packet's flags goes ahead of the payload; zarn_read_packet takes the
        // packet flags from it and drops it from the data.
        const char flag = char(pkt->flags & 0xFF);
        QTemporaryFile& spool = isAudio ? audioSpool : videoSpool;
        bool ok = spool.write(&flag, 1) == 1;
        // An empty packet is stored as its flag byte alone, with size 1; the demuxer rejects a
        // table size of 0.
        if (pkt->size > 0)
            ok = ok
                && spool.write(reinterpret_cast<const char*>(pkt->data), pkt->size) == pkt->size;
        if (!ok) {
            av_packet_free(&pkt);
            return fail(QStringLiteral("cannot write a temporary file beside %1").arg(output));
        }
        if (isAudio) {
            p.kind = 0;
            // Without a pts or dts the packet follows the previous one: after time 2048 with
            // duration 1024 it gets 3072. A duration of 0 still moves on by 1. The list is not
            // empty in that case, since lastAudio is set just before a packet is added.
            p.ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (p.ts == AV_NOPTS_VALUE)
                p.ts = lastAudio == AV_NOPTS_VALUE
                    ? 0
                    : lastAudio + qMax<int64_t>(audio.back().duration, 1);
            lastAudio = p.ts;
            audio.push_back(p);
        } else {
            const bool idr = HasIdr(pkt->data, pkt->size, lengthSize);
            // The bitstream decides what a seek point is, not the input's key flag, because
            // zarn_read_seek looks only for kind 2. A key frame without an IDR slice becomes kind
            // 3.
            p.kind = idr ? 2 : (pkt->flags & AV_PKT_FLAG_KEY) ? 3 : 1;
            p.pts = pkt->pts;
            p.dts = pkt->dts;
            if (p.kind == 2)
                result->seekPoints++;
            else if (p.kind == 3)
                result->otherKeyFrames++;
            video.push_back(p);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // The loop ends on any error; only end of file means that the whole input was read, and
    // anything else would give a cut-off lesson.
    if (r != AVERROR_EOF)
        return fail(QStringLiteral("cannot read %1: %2").arg(name, AvError(r)));
    if (audio.empty())
        return fail(QStringLiteral("%1: the audio stream holds no packets").arg(name));
    // Has to wait for the whole stream, as a missing dts is filled from later packets.
    VideoTimes(video);
    // Keeps each index within Ref's int, and the sum of both counts within an int as well.
    if (audio.size() > size_t(INT32_MAX / 4) || video.size() > size_t(INT32_MAX / 4))
        return fail(QStringLiteral("%1: too many packets for the zarn container").arg(name));

    // D: the audio packets' total duration in whole seconds, rounded, at least 1.
    int64_t audioDuration = 0;
    for (const Packet& p : audio)
        audioDuration += p.duration;
    // Without packet durations the span from first to last timestamp stands in, which leaves out
    // the last packet's own length. If that gives nothing either, the input's overall duration is
    // used, which is already in microseconds.
    if (audioDuration <= 0)
        audioDuration = audio.back().ts - audio.front().ts;
    int64_t micro = av_rescale_q(audioDuration, ast->time_base, AVRational {1, 1000000});
    if (micro <= 0 && in->duration > 0)
        micro = in->duration;
    // 2,400,000 microseconds give 2, 2,500,000 give 3, and 300,000 would round to 0 but give 1,
    // since the demuxer rejects a duration of 0.
    const int64_t D = qMax<int64_t>(1, (micro + 500000) / 1000000);
    // The second test is the demuxer's own division for the packet duration, which it rejects when
    // it comes to 0: one second with more than a million audio packets would do that.
    if (D > INT32_MAX || D * 1000000 / int64_t(audio.size()) == 0)
        return fail(
            QStringLiteral("%1: the audio duration does not fit the zarn container").arg(name));

    // Table order: each video packet before the first audio packet whose timestamp is not
    // earlier than its decoding timestamp.
    struct Ref
    {
        bool video;
        int index;
    };
    std::vector<Ref> order;
    order.reserve(audio.size() + video.size());
    {
        size_t a = 0, v = 0;
        // The table stores no times: the demuxer gives a video entry the summed duration of the
        // audio entries before it, so this order sets the video's timing. Audio at 0, 21 and 42 ms
        // with video at 0 and 40 ms gives V0 A0 A21 V40 A42. On equal times video goes first.
        while (a < audio.size() || v < video.size()) {
            const bool takeVideo = v < video.size()
                && (a == audio.size()
                    || av_compare_ts(video[v].ts, vst->time_base, audio[a].ts, ast->time_base)
                        <= 0);
            order.push_back(takeVideo ? Ref {true, int(v++)} : Ref {false, int(a++)});
        }
    }

    // The container's header and packet table.
    QByteArray head;
    // The fields carry no tags, so their order and widths must match read_header in the demuxer
    // exactly; zarn_probe recognises the container by these four bytes.
    head.append("mp4s", 4);
    Put8(head, 0); // reserved
    Put8(head, vst ? 1 : 0); // has_video
    Put32(head, uint32_t(D));
    Put32(head, uint32_t(audio.size()));
    // An unknown format is negative and is written as 0xFFFF, which lies outside the library's
    // table and is read back as "none". The pixel format below works the same way.
    Put16(head, apar->format >= 0 ? unsigned(apar->format) : 0xFFFF);
    Put16(head, unsigned(apar->extradata_size));
    if (apar->extradata_size > 0)
        head.append(reinterpret_cast<const char*>(apar->extradata), apar->extradata_size);
    Put16(head, unsigned(apar->ch_layout.nb_channels));
    Put16(head, unsigned(apar->sample_rate));
    // The demuxer reads these fields only when the has_video byte is set, so both must depend on
    // the same condition.
    if (vst) {
        Put32(head, uint32_t(video.size()));
        Put16(head, vpar->format >= 0 ? unsigned(vpar->format) : 0xFFFF);
        Put16(head, unsigned(vpar->extradata_size));
        if (vpar->extradata_size > 0)
            head.append(reinterpret_cast<const char*>(vpar->extradata), vpar->extradata_size);
        Put16(head, unsigned(vpar->width));
        Put16(head, unsigned(vpar->height));
    }
    qint64 dataSize = 0;
    for (const Ref& ref : order) {
        const Packet& p = ref.video ? video[ref.index] : audio[ref.index];
        // Only sizes are stored. The demuxer finds each packet by adding them up from the end of
        // the table, so the data must follow in this order without gaps.
        PutEntry(head, p.kind, uint32_t(p.size));
        dataSize += p.size;
    }
    // Counts the container alone; the cache file's own header in front of it is not part of this
    // size or of the limit.
    const qint64 containerSize = head.size() + dataSize;
    if (containerSize > ZARN_MAX_CONTAINER_SIZE)
        return fail(QStringLiteral("%1: %2 bytes of media do not fit the zarn container "
                                   "(less than 2 GiB)")
                        .arg(name)
                        .arg(containerSize));

    // Write the cache file: header, container header and table, then the data in table order.
    QSaveFile out(output);
    // QSaveFile writes to a temporary file and replaces the output only on commit, so a return
    // before that leaves an existing file as it was.
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
    // These results need no check here: QSaveFile remembers a failed write and commit then fails.
    out.write(CacheFile::MakeHeader(containerSize, int(D)));
    out.write(head);
    // Both spools still stand at their end after writing.
    if (!audioSpool.seek(0) || (vst && !videoSpool.seek(0)))
        return fail(QStringLiteral("cannot read back a temporary file"));
    QByteArray buffer(1 << 16, '\0');
    for (const Ref& ref : order) {
        const Packet& p = ref.video ? video[ref.index] : audio[ref.index];
        if (!CopyBytes(ref.video ? videoSpool : audioSpool, out, p.size, buffer)) {
            out.cancelWriting();
            return fail(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
        }
    }
    if (!out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));

    result->mediaSize = containerSize;
    result->duration = int(D);
    // Keeps the length before rounding to whole seconds: 2,400,000 microseconds give 2400 here and
    // a duration of 2. D stands in when no length was found.
    result->milliseconds = micro > 0 ? micro / 1000 : D * 1000;
    result->audioPackets = int(audio.size());
    result->videoPackets = int(video.size());
    return true;
}
