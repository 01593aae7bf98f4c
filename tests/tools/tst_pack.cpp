// `quillon pack` and `quillon probe` on the generated test media (scripts/make-test-media,
// QUILLON_MEDIA_DIR): every packed file's payloads agree with FFmpeg's own packet view of the
// source (per stream, in order), its decoded video frames with FFmpeg's decoded frames, its
// table follows the interleaving and kind rules, and other codecs are refused, as is an output
// that is the input itself.
// The comparisons are the one-line diffs of docs/zarn.md, run here without a shell.
#include "media/CacheFile.h"
#include "media/ZarnDemuxer.h"
#include "media/ZarnWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Runs the quillon program and ffmpeg as child processes, cuts the output of both down to the same
// "SIZE MD5" lines and compares the lists. Other tests open packed files in-process and check
// their header and index table entry by entry. The initTestCase step packs the files of Sources
// into a temporary folder, and later tests find them there through Packed(), so they rely on that
// step having run. The refusal tests look at the exit code, the message and what is left on disk.
QString Media(const QString& name)
{
    return QStringLiteral(QUILLON_MEDIA_DIR "/") + name;
}

// Gives the exit code, or -1 when the program did not start, timed out or crashed. After a failed
// start or a time-out, out and err keep what they held before the call.
int Run(const QString& program, const QStringList& args, QByteArray* out, QByteArray* err)
{
    QProcess p;
    p.start(program, args);
    // The wait is bounded at two minutes so that a hanging child fails its test instead of
    // blocking the run. The QProcess destructor then kills the child.
    if (!p.waitForFinished(120000))
        return -1;
    *out = p.readAllStandardOutput();
    *err = p.readAllStandardError();
    // The exit code means something only after a normal exit, so the status is checked first. A
    // crash therefore cannot pass for the codes 1 and 2 that the refusal tests expect.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// "SIZE MD5" lines of FFmpeg's framemd5 for one stream kind ("v" or "a") of `source`;
// `copy` compares packets, otherwise decoded frames.
QList<QByteArray> FfmpegLines(const QString& source, const char* kind, bool copy)
{
    // With -nostdin ffmpeg does not wait for or swallow console input, and -v error keeps stderr
    // down to what the warning below should show. The map "0:v" or "0:a" takes that kind of stream
    // from the first input.
    QStringList args {QStringLiteral("-nostdin"),
                      QStringLiteral("-v"),
                      QStringLiteral("error"),
                      QStringLiteral("-i"),
                      source,
                      QStringLiteral("-map"),
                      QStringLiteral("0:") + QLatin1String(kind)};
    // With stream copy the hashes are of the compressed packets. Without it ffmpeg decodes, and
    // they are of the raw frames.
    if (copy)
        args << QStringLiteral("-c") << QStringLiteral("copy");
    args << QStringLiteral("-f") << QStringLiteral("framemd5") << QStringLiteral("-");
    QByteArray out, err;
    // A failure is only a warning here and leaves the list short or empty. Callers must therefore
    // check for a minimum number of lines, or two empty lists would compare as equal.
    if (Run(QStringLiteral("ffmpeg"), args, &out, &err) != 0)
        qWarning("ffmpeg: %s", err.constData());
    QList<QByteArray> lines;
    // The framemd5 format opens with header lines that start with '#'; they describe the streams
    // and carry no packet.
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // "stream, dts, pts, duration, size, hash[, side data]"
        const QList<QByteArray> f = line.split(',');
        // Fields are padded to columns, hence the trimming: "0, 0, 0, 1, 115200, ab12" becomes
        // "115200 ab12". Timestamps are dropped, so the comparison covers payloads and their
        // order, not timing.
        if (f.size() >= 6)
            lines << f[4].trimmed() + ' ' + f[5].trimmed();
    }
    return lines;
}

// "SIZE MD5" lines of `quillon probe OPTION file` for one stream (0 audio, 1 video).
QList<QByteArray> QuillonLines(const QString& file, const QString& option, int stream)
{
    // As in FfmpegLines, a failing program only warns and yields a short list.
    QByteArray out, err;
    if (Run(QStringLiteral(QUILLON_TOOL), {QStringLiteral("probe"), option, file}, &out, &err) != 0)
        qWarning("quillon probe: %s", err.constData());
    QList<QByteArray> lines;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // A packet or frame line has three fields, "STREAM SIZE MD5". Dropping the stream number
        // leaves the form that FfmpegLines returns.
        if (f.size() == 3 && f[0].toInt() == stream)
            lines << f[1] + ' ' + f[2];
    }
    return lines;
}

// The video flag decides whether a source is also tested for video packets and decoded frames, or
// for having none.
struct Source
{
    QString name;
    bool video;
};

// An entry added here must exist among the test media. It is then packed by initTestCase and run
// through the packet and interleaving tests, and through the frame test when video is true. The
// duration and build media tests keep lists of their own.
const Source Sources[] = {
    {QStringLiteral("av.mp4"), true},    {QStringLiteral("gop.mp4"), true},
    {QStringLiteral("av.mkv"), true},    {QStringLiteral("a.m4a"), false},
    {QStringLiteral("mono.m4a"), false}, {QStringLiteral("51.m4a"), false},
};

} // namespace

// The temporary folder is a member so that the packed files outlast the single test and are
// removed with the object.
class TestPack : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;

    // The source's suffix goes into the name because av.mp4 and av.mkv share a base name: they
    // become av-mp4.zarn and av-mkv.zarn and do not overwrite each other.
    QString Packed(const QString& source)
    {
        return tmp.filePath(QFileInfo(source).completeBaseName() + QLatin1Char('-')
                            + QFileInfo(source).suffix() + QStringLiteral(".zarn"));
    }

    // Packs a source with the `quillon` program into the temporary folder (once).
    bool Pack(const QString& source, QByteArray* out = nullptr)
    {
        // The output path depends only on the source name, so a further call packs again over the
        // same file. packPrintsSizeAndDuration does this to get at the printed text.
        const QString packed = Packed(source);
        QByteArray o, e;
        const int code = Run(QStringLiteral(QUILLON_TOOL),
                             {QStringLiteral("pack"), Media(source), packed}, &o, &e);
        // The printed text is handed over before the exit code is looked at, so a caller gets it
        // for a failed run too.
        if (out)
            *out = o;
        if (code != 0)
            qWarning("quillon pack %s: %s", qPrintable(source), e.constData());
        return code == 0;
    }

private slots:
    // Qt Test runs this slot before the others and leaves them out if it fails. Slots ending in
    // _data supply the rows for the test of the same name.
    void initTestCase();
    void packPrintsSizeAndDuration_data();
    void packPrintsSizeAndDuration();
    void packetsAgreeWithFfmpeg_data();
    void packetsAgreeWithFfmpeg();
    void framesAgreeWithFfmpeg_data();
    void framesAgreeWithFfmpeg();
    void tableInterleavesByTimestamp_data();
    void tableInterleavesByTimestamp();
    void keyFramesBecomeKinds();
    void buildMediaMatchesAFreshPack();
    void otherCodecsAreRefused_data();
    void otherCodecsAreRefused();
    void outputThatIsTheInputIsRefused_data();
    void outputThatIsTheInputIsRefused();
    void probeSummaryShowsHeaderStreamsAndIndex();
    void probeReadsABareContainer();
    void streamInfoReadsThroughTheDemuxer();
};

void TestPack::initTestCase()
{
    QVERIFY(tmp.isValid());
    // Presence is checked for the whole list before anything is packed, so an unbuilt media folder
    // is reported by file name and not as a packing error.
    for (const Source& s : Sources)
        QVERIFY2(QFile::exists(Media(s.name)),
                 qPrintable(Media(s.name)
                            + QStringLiteral(" missing: run the build (target "
                                             "testmedia)")));
    for (const Source& s : Sources)
        QVERIFY(Pack(s.name));
}

void TestPack::packPrintsSizeAndDuration_data()
{
    // Durations are whole seconds, and the test derives the printed milliseconds from them: 4 must
    // appear as "duration: 4" and "time: 4000".
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("duration");
    QTest::newRow("av.mp4") << QStringLiteral("av.mp4") << 4;
    QTest::newRow("gop.mp4") << QStringLiteral("gop.mp4") << 6;
    QTest::newRow("a.m4a") << QStringLiteral("a.m4a") << 4;
    QTest::newRow("mono.m4a") << QStringLiteral("mono.m4a") << 3;
    QTest::newRow("51.m4a") << QStringLiteral("51.m4a") << 3;
}

void TestPack::packPrintsSizeAndDuration()
{
    QFETCH(QString, source);
    QFETCH(int, duration);
    QByteArray out;
    QVERIFY(Pack(source, &out));
    // The printed size covers the media without the header, so the header size is taken off the
    // file size. The header's mediaSize field and the in-process call must give the same figure.
    const qint64 size = QFileInfo(Packed(source)).size() - CacheFile::HeaderSize;
    // The newline belongs to the searched text: without it "size: 123" would also be found in
    // "size: 1234".
    QVERIFY2(out.contains("size: " + QByteArray::number(size) + "\n"), out.constData());
    QVERIFY2(out.contains("duration: " + QByteArray::number(duration) + "\n"), out.constData());
    QVERIFY2(out.contains("time: " + QByteArray::number(duration * 1000) + "\n"), out.constData());

    // The header records the same; the in-process API reports the same numbers.
    QFile f(Packed(source));
    QVERIFY(f.open(QIODevice::ReadOnly));
    CacheFile::Header h;
    // The read is as long as the largest header, because the actual length is known only once the
    // header is parsed.
    QVERIFY(CacheFile::ParseHeader(f.read(CacheFile::MaxHeaderSize), &h));
    QCOMPARE(h.version, 3);
    QCOMPARE(h.length, 184);
    QVERIFY(h.quillon);
    QCOMPARE(h.mediaSize, size);
    QCOMPARE(h.duration, duration);
    QVERIFY(f.seek(184));
    // The container starts directly after the 184 header bytes, with the four characters mp4s.
    QCOMPARE(f.read(4), QByteArray("mp4s"));
    qint64 mediaSize = 0;
    int seconds = 0;
    QString error;
    // The same conversion without the child process. The rows share api.zarn, so each run replaces
    // the file of the one before.
    QVERIFY2(ZarnWriter::Pack(Media(source), tmp.filePath(QStringLiteral("api.zarn")), &mediaSize,
                              &seconds, &error),
             qPrintable(error));
    QCOMPARE(mediaSize, size);
    QCOMPARE(seconds, duration);
}

// tableInterleavesByTimestamp_data calls this function too, so a change to the columns or rows
// here changes both tests.
void TestPack::packetsAgreeWithFfmpeg_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("video");
    for (const Source& s : Sources)
        QTest::newRow(qPrintable(s.name)) << s.name << s.video;
}

void TestPack::packetsAgreeWithFfmpeg()
{
    // docs/zarn.md: diff <(ffmpeg -i SRC -map 0:v -c copy -f framemd5 - | ...)
    //                    <(quillon probe --packets FILE | ...), and the same for 0:a.
    QFETCH(QString, source);
    QFETCH(bool, video);
    const QString packed = Packed(source);
    // In a packed file stream 0 is audio and stream 1 is video, while ffmpeg selects by kind, so
    // the order of streams in the source does not matter.
    const QList<QByteArray> audio = FfmpegLines(Media(source), "a", true);
    // The floor catches an ffmpeg run that failed or printed next to nothing, which the comparison
    // alone could let through.
    QVERIFY(audio.size() > 50);
    QCOMPARE(QuillonLines(packed, QStringLiteral("--packets"), 0), audio);
    const QList<QByteArray> frames = QuillonLines(packed, QStringLiteral("--packets"), 1);
    if (video) {
        const QList<QByteArray> v = FfmpegLines(Media(source), "v", true);
        QVERIFY(v.size() >= 25);
        QCOMPARE(frames, v);
    } else {
        // An audio-only source must not give the packed file any packet on stream 1.
        QVERIFY(frames.isEmpty());
    }
}

void TestPack::framesAgreeWithFfmpeg_data()
{
    QTest::addColumn<QString>("source");
    // Sources without video get no row, since there are no frames to decode.
    for (const Source& s : Sources)
        if (s.video)
            QTest::newRow(qPrintable(s.name)) << s.name;
}

void TestPack::framesAgreeWithFfmpeg()
{
    // docs/zarn.md: diff <(ffmpeg -i SRC -map 0:v -f framemd5 - | ...)
    //                    <(quillon probe --frames FILE | ...)
    QFETCH(QString, source);
    // Passing false leaves out the stream copy, so ffmpeg decodes. The hashes then agree only if
    // both sides produce the same pictures in the same layout and order.
    const QList<QByteArray> expected = FfmpegLines(Media(source), "v", false);
    QVERIFY(expected.size() >= 25);
    QCOMPARE(QuillonLines(Packed(source), QStringLiteral("--frames"), 1), expected);
}

void TestPack::tableInterleavesByTimestamp_data()
{
    packetsAgreeWithFfmpeg_data();
}

void TestPack::tableInterleavesByTimestamp()
{
    // Packets in decoding order; a video packet stands before the first audio packet whose
    // timestamp is not earlier than its decoding timestamp: the audio packets before it are
    // exactly those with an earlier timestamp. (Packets whose source gives no decoding
    // timestamp, at the start of av.mkv, are placed by ZarnWriter's estimate: not checked.)
    QFETCH(QString, source);
    QFETCH(bool, video);
    // The pointer must start as null so that avformat_open_input allocates the context itself.
    AVFormatContext* in = nullptr;
    QCOMPARE(
        avformat_open_input(&in, QFile::encodeName(Media(source)).constData(), nullptr, nullptr),
        0);
    QVERIFY(avformat_find_stream_info(in, nullptr) >= 0);
    // A missing kind gives a negative index. For an audio-only source no packet can match vi, and
    // videoDts stays empty.
    const int ai = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const int vi = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::vector<int64_t> audioPts, videoDts;
    AVPacket* pkt = av_packet_alloc();
    // The expected order is rebuilt from the source: presentation times for audio and decoding
    // times for video, each in the order the packets are read.
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == ai)
            audioPts.push_back(pkt->pts);
        else if (pkt->stream_index == vi)
            videoDts.push_back(pkt->dts);
        // The packet is reused for the next read, so its reference to the data has to be released
        // first.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // The time bases are copied now because closing the input frees the streams they belong to.
    const AVRational atb = in->streams[ai]->time_base;
    // For an audio-only source vi is negative and must not be used as an index.
    const AVRational vtb = vi >= 0 ? in->streams[vi]->time_base : AVRational {1, 1};
    avformat_close_input(&in);
    // Checks the flag in Sources against what FFmpeg finds in the file.
    QCOMPARE(vi >= 0, video);

    CacheReader reader;
    QString error;
    QVERIFY2(reader.Open(Packed(source), &error), qPrintable(error));
    ZarnInfo info {};
    QCOMPARE(zarn_get_info(reader.format(), &info), 0);
    // The loop below pairs the n-th video entry of the table with the n-th video packet of the
    // source, which makes sense only if the counts agree.
    QCOMPARE(size_t(info.nb_audio), audioPts.size());
    QCOMPARE(size_t(info.nb_video), videoDts.size());
    // audioBefore counts the audio entries passed so far, and v is the position of the next video
    // packet in videoDts.
    size_t audioBefore = 0, v = 0;
    for (unsigned i = 0; i < info.nb_entries; i++) {
        const ZarnIndexEntry* e = zarn_entry(reader.format(), i);
        // Flags of 0 mark an audio entry; the video kinds are not zero.
        if (e->flags == 0) {
            audioBefore++;
            continue;
        }
        // v moves on even though nothing is checked, or the following entries would be paired with
        // the wrong packets.
        if (videoDts[v] == AV_NOPTS_VALUE) {
            v++;
            continue;
        }
        // av_compare_ts compares across time bases. With audio at 0, 1024 and 2048 in 1/48000 s, a
        // video packet at 0.04 s (1920) has two earlier audio packets. One at 0 has none, so on a
        // tie video goes first.
        size_t earlier = 0;
        while (earlier < audioPts.size()
               && av_compare_ts(audioPts[earlier], atb, videoDts[v], vtb) < 0)
            earlier++;
        QVERIFY2(audioBefore == earlier,
                 qPrintable(QStringLiteral("video packet %1: %2 audio packets before it, %3 "
                                           "expected")
                                .arg(v)
                                .arg(audioBefore)
                                .arg(earlier)));
        v++;
    }
    // Every video packet of the source must have been met in the table.
    QCOMPARE(v, videoDts.size());
}

void TestPack::keyFramesBecomeKinds()
{
    // av.mp4: an IDR frame every 25 frames (4 seek points); gop.mp4: open GOPs, one IDR
    // frame and then non-IDR key frames every 30 (kind 3).
    struct Expect
    {
        // Seek points are the IDR frames and otherKeyFrames the key frames that are not IDR;
        // frames is the total, both included.
        const char* source;
        int seekPoints;
        int otherKeyFrames;
        int frames;
    };
    // 100 frames with an IDR frame every 25 put seek points at 0, 25, 50 and 75, which makes 4.
    // 150 frames with a key frame every 30 give 0, 30, 60, 90 and 120: one IDR frame and 4 others.
    for (const Expect& x : {Expect {"av.mp4", 4, 0, 100}, Expect {"gop.mp4", 1, 4, 150}}) {
        const QString source = QString::fromLatin1(x.source);
        ZarnWriter::Result r;
        QString error;
        QVERIFY2(
            ZarnWriter::Pack(Media(source), tmp.filePath(QStringLiteral("kinds.zarn")), &r, &error),
            qPrintable(error));
        QCOMPARE(r.seekPoints, x.seekPoints);
        QCOMPARE(r.otherKeyFrames, x.otherKeyFrames);
        QCOMPARE(r.videoPackets, x.frames);
        CacheReader reader;
        QVERIFY2(reader.Open(tmp.filePath(QStringLiteral("kinds.zarn")), &error),
                 qPrintable(error));
        const ZarnIndexEntry* video = nullptr;
        // The call returns the number of video entries and points video at them. They are read
        // while the reader is still open.
        const int n = zarn_video_index(reader.format(), &video);
        QCOMPARE(n, x.frames);
        // The flags value is the array index: 0 is audio, 1 an ordinary frame, 2 a seek point and
        // 3 another key frame.
        int kinds[4] = {};
        for (int i = 0; i < n; i++)
            kinds[video[i].flags]++;
        QCOMPARE(kinds[2], x.seekPoints);
        QCOMPARE(kinds[3], x.otherKeyFrames);
        // The ordinary frames are the rest: 100 - 4 - 0 = 96 for av.mp4 and 150 - 1 - 4 = 145 for
        // gop.mp4.
        QCOMPARE(kinds[1], x.frames - x.seekPoints - x.otherKeyFrames);
        QCOMPARE(video[0].flags, 2); // the stream starts with an IDR frame
    }
}

void TestPack::buildMediaMatchesAFreshPack()
{
    // The lesson files the build made (testmedia/*.zarn) are what `quillon pack` makes now.
    const QStringList pairs {
        QStringLiteral("av.mp4"),    QStringLiteral("av.zarn"), QStringLiteral("gop.mp4"),
        QStringLiteral("gop.zarn"),  QStringLiteral("av.mkv"),  QStringLiteral("av-mkv.zarn"),
        QStringLiteral("a.m4a"),     QStringLiteral("a.zarn"),  QStringLiteral("mono.m4a"),
        QStringLiteral("mono.zarn"), QStringLiteral("51.m4a"),  QStringLiteral("51.zarn")};
    // The list is flat: a source name at i and the name of its built lesson at i + 1.
    for (int i = 0; i < pairs.size(); i += 2) {
        QFile built(Media(pairs[i + 1])), fresh(Packed(pairs[i]));
        QVERIFY2(built.open(QIODevice::ReadOnly), qPrintable(Media(pairs[i + 1])));
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        // The files must agree byte for byte, so packing may not write anything that differs
        // between runs, such as the current time. A built file left over from an older packer also
        // fails here.
        QVERIFY2(built.readAll() == fresh.readAll(), qPrintable(pairs[i + 1]));
    }
}

// Sources are stored as full paths, because the last one lies in the temporary folder and not
// among the test media. Messages are matched as a part of the error text.
void TestPack::otherCodecsAreRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    QTest::newRow("MPEG-4 video") << Media(QStringLiteral("bad-video.mkv"))
                                  << QStringLiteral("the video codec is mpeg4, not H.264");
    QTest::newRow("MP3 audio") << Media(QStringLiteral("bad-audio.mka"))
                               << QStringLiteral("the audio codec is mp3, not AAC");
    QTest::newRow("no audio") << Media(QStringLiteral("noaudio.mp4"))
                              << QStringLiteral("has no audio stream");
    QTest::newRow("missing file") << tmp.filePath(QStringLiteral("nothing.mp4"))
                                  << QStringLiteral("cannot open");
}

void TestPack::otherCodecsAreRefused()
{
    QFETCH(QString, source);
    QFETCH(QString, message);
    const QString output = tmp.filePath(QStringLiteral("refused.zarn"));
    QByteArray out, err;
    // Exit code 1 is a refused or failed job, as opposed to the 2 for wrong usage further down.
    QCOMPARE(
        Run(QStringLiteral(QUILLON_TOOL), {QStringLiteral("pack"), source, output}, &out, &err), 1);
    QVERIFY2(QString::fromUtf8(err).contains(message), err.constData());
    // A refusal leaves no output behind, which also lets the rows share one output name.
    QVERIFY(!QFile::exists(output));
    // Leaving out OUTPUT is a usage error and gives 2, even for these sources that would be
    // refused anyway.
    QCOMPARE(Run(QStringLiteral(QUILLON_TOOL), {QStringLiteral("pack"), source}, &out, &err), 2);
}

void TestPack::outputThatIsTheInputIsRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("encode");
    QTest::addColumn<QString>("other"); // how OUTPUT names the input
    // av.mp4 fits a lesson as it is; bad-video.mkv is re-encoded first (--encode).
    QTest::newRow("the same path") << QStringLiteral("av.mp4") << false << QString();
    QTest::newRow("--encode, the same path")
        << QStringLiteral("bad-video.mkv") << true << QString();
    QTest::newRow("--encode, a file that fits") << QStringLiteral("av.mp4") << true << QString();
    QTest::newRow("through a link") << QStringLiteral("av.mp4") << false << QStringLiteral("link");
    QTest::newRow("--encode, a hard link")
        << QStringLiteral("bad-video.mkv") << true << QStringLiteral("hard");
    QTest::newRow("through ..") << QStringLiteral("av.mp4") << false << QStringLiteral("dots");
}

// `pack IN IN` would replace the publisher's source with the lesson file.
void TestPack::outputThatIsTheInputIsRefused()
{
    QFETCH(QString, source);
    QFETCH(bool, encode);
    QFETCH(QString, other);
    // The test works on a copy in a fresh folder, so a failure cannot damage the shared media and
    // the folder listing holds nothing from other rows.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The path through sub/../ resolves only if sub exists.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("sub"))));
    const QString input = folder.filePath(QStringLiteral("in.") + QFileInfo(source).suffix());
    QVERIFY(QFile::copy(Media(source), input));
    // An empty value in the other column means that the input path itself is given as output.
    QString output = input;
    if (other == QLatin1String("link")) {
        output = folder.filePath(QStringLiteral("link.zarn"));
        // On Unix this makes a symbolic link, so the name differs but resolves to the input.
        QVERIFY(QFile::link(input, output));
    } else if (other == QLatin1String("hard")) {
        output = folder.filePath(QStringLiteral("hard.zarn"));
        // A hard link is a second name for the same file, and resolving the path does not reveal
        // it. The program has to recognise the file itself.
        QVERIFY(::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData())
                == 0);
    } else if (other == QLatin1String("dots")) {
        // The text of this path differs from the input's, although both lead to the same file.
        output = folder.filePath(QStringLiteral("sub/../")) + QFileInfo(input).fileName();
    }
    // Taken after the links and sub are made and before the program runs. Hidden entries are
    // included so that a forgotten temporary file shows up as well.
    const QStringList before
        = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList args {QStringLiteral("pack")};
    if (encode)
        args << QStringLiteral("--encode");
    QByteArray out, err;
    const int code = Run(QStringLiteral(QUILLON_TOOL), args << input << output, &out, &err);
    QVERIFY2(code != 0, out.constData());
    QVERIFY2(err.contains("is the input file itself"), err.constData());
    // The input is as it was, and nothing was left beside it.
    QFile in(input), original(Media(source));
    // Contents are compared with the untouched media file, because the copy could have been
    // overwritten even though an error was reported.
    QVERIFY(in.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    QVERIFY(in.readAll() == original.readAll());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
}

void TestPack::probeSummaryShowsHeaderStreamsAndIndex()
{
    QByteArray out, err;
    QCOMPARE(Run(QStringLiteral(QUILLON_TOOL),
                 {QStringLiteral("probe"), Packed(QStringLiteral("av.mp4"))}, &out, &err),
             0);
    // The searched lines belong to av.mp4 and change with it; its 4 seek points are also what
    // keyFramesBecomeKinds expects.
    for (const char* expected :
         {"header: version 3, 184 bytes, made by quillon", "has_video 1",
          "audio: stream 0, aac, 2 channels, 48000 Hz",
          "video: stream 1, h264, 320x240, pixel format yuv420p", "seek points: 0 (0.000 s)",
          "4 seek points, 0 other key frames", "audio index: first at"})
        QVERIFY2(out.contains(expected), out.constData());
    // The MP4 source is not a packed file, so probe has to refuse it with code 1 rather than read
    // it through FFmpeg as ordinary media.
    QCOMPARE(Run(QStringLiteral(QUILLON_TOOL),
                 {QStringLiteral("probe"), Media(QStringLiteral("av.mp4"))}, &out, &err),
             1);
    QVERIFY2(err.contains("not a zarn container"), err.constData());
}

void TestPack::probeReadsABareContainer()
{
    QFile packed(Packed(QStringLiteral("a.m4a")));
    QVERIFY(packed.open(QIODevice::ReadOnly));
    // Skipping the header leaves a file that starts with the container itself.
    packed.seek(CacheFile::HeaderSize);
    const QString bare = tmp.filePath(QStringLiteral("bare.mp4s"));
    QFile out(bare);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(packed.readAll());
    // Closing writes out the buffered bytes; the child process could otherwise read a shortened
    // file.
    out.close();
    QByteArray o, e;
    QCOMPARE(Run(QStringLiteral(QUILLON_TOOL), {QStringLiteral("probe"), bare}, &o, &e), 0);
    QVERIFY2(o.contains("header: none (bare zarn container)"), o.constData());
    QVERIFY2(o.contains("has_video 0"), o.constData());
    // The same packets must come out with and without the header, so positions in the container
    // cannot depend on the header being there.
    QCOMPARE(QuillonLines(bare, QStringLiteral("--packets"), 0),
             QuillonLines(Packed(QStringLiteral("a.m4a")), QStringLiteral("--packets"), 0));
}

void TestPack::streamInfoReadsThroughTheDemuxer()
{
    // As the decoder run does (the decoder run's open step): open, read the stream information, and
    // the container's duration in whole seconds.
    for (const char* name : {"av.zarn", "51.zarn"}) {
        CacheReader reader;
        QString error;
        QVERIFY2(reader.Open(Media(QString::fromLatin1(name)), &error), qPrintable(error));
        QVERIFY(avformat_find_stream_info(reader.format(), nullptr) >= 0);
        // FFmpeg counts this duration in microseconds. The integer division drops the fraction, so
        // 4021000 gives 4, the whole seconds kept in the header.
        QCOMPARE(reader.format()->duration / 1000000, reader.header().duration);
        // Stream 0 is the audio stream in packed files.
        QCOMPARE(reader.format()->streams[0]->codecpar->sample_rate, 48000);
    }
}

QTEST_GUILESS_MAIN(TestPack)
#include "tst_pack.moc"
