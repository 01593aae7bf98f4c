// `quillon play` end to end: a real packed lesson streamed from the real `quillon serve` into
// an empty or partial cache file, played again from disk with the server gone, and the
// download failures that end a run with an Error line and a non-zero exit. Then, with the
// decoder in this process (DecoderHarness), a lesson whose file the server changes while it
// plays: where the restarted run goes on, and what a download failure or a seek during its
// wait for that second does.
#include "DecoderHarness.h"
#include "media/Downloader.h"
#include "media/FreeSpace.h"
#include "support/EngineMedia.h"
#include "support/Processes.h"
#include "support/ServeProcess.h"
#include "support/Skip.h"
#include "support/SmallVolume.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

using Processes::Play;
using Processes::RunPlay;

} // namespace

class TestDecoderStream : public QObject
{
    Q_OBJECT

private:
    ServeProcess server;
    std::unique_ptr<TestCourse> course;
    QTemporaryDir work;
    QByteArray video, audio; // packed lesson files
    QByteArray videoId, audioId;
    int videoDuration = 0;

    QString Prefix() const
    {
        return QStringLiteral("/%1/%2/%3/")
            .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                 QString::fromLatin1(course->cid.toHex()));
    }
    QStringList Stream(int size) const
    {
        return {"--server", server.Base().toString() + "/dl%1",
                "--prefix", Prefix(),
                "--size",   QString::number(size),
                "--quiet",  "--pcache",
                "1"};
    }
    static QString Hex(const QByteArray& id) { return QString::fromLatin1(id.toHex()); }
    // Media bytes of the video lesson per second of it: the server's rates below are in these.
    int VideoRate() const { return video.size() / videoDuration; }
    // The video lesson's first `kept` bytes as the cache file in `folder`, and a run of it in
    // this process from `resume`, fetched from the server with a 1 MiB network buffer. The
    // server answers 404 until the test says otherwise: the rest of the file does not come.
    bool StartVideo(DecoderHarness& h, const QString& folder, int kept, int resume);
    // The learner jumps to `second` as the window lets them (once the run is ready, no seek is
    // pending and the target is playable): the first position the run then reports after the
    // seek, -1 when none came.
    int JumpTo(DecoderHarness& h, int second);

private slots:
    void initTestCase();
    void init();
    void streamsIntoEmptyCacheToTheEnd();
    void playsAgainFromDiskWithoutServer();
    void partialFileResumesFromItsSize();
    void fileStartedOverRestartsTheRun();
    void downloadFailuresEndWithError_data();
    void downloadFailuresEndWithError();
    void fullVolumeRefusesDownload();
    void restartGoesOnWhereTheLearnerWas();
    void failureDuringTheRestartWaitEndsTheRun_data();
    void failureDuringTheRestartWaitEndsTheRun();
    void seekDuringTheRestartWaitIsMade();
};

void TestDecoderStream::initTestCase()
{
    QVERIFY(work.isValid());
    EngineMedia media(work.path());
    video = media.Lesson("av");
    audio = media.Lesson("a");
    videoDuration = media.Duration("av");
    QVERIFY2(video.size() > 2 * 1048576 && audio.size() > 1000, qPrintable(media.Errors()));
    QVERIFY(videoDuration > 0);
    QVERIFY2(server.Start(), qPrintable(server.Errors()));
    course = std::make_unique<TestCourse>(server.Root() + "/c1");
    // Lessons of the right sizes, then the real packed bytes in place of the synthetic ones.
    videoId = course->AddLesson("Video", video.size() - 184);
    audioId = course->AddLesson("Audio", audio.size() - 184, 1, 0, 1, true);
    QVERIFY(course->Write());
    for (const auto& [id, bytes] : {std::pair {videoId, video}, std::pair {audioId, audio}}) {
        QFile file(course->folder + "/" + TestCourse::LessonName(id));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
}

namespace {
// The run reports -2 once the queue has drained at the end; only the rewind to 0 may follow.
bool EndsAtTheEnd(const QList<int>& playing)
{
    const int end = playing.lastIndexOf(-2);
    if (end < 0)
        return false;
    for (int i = end + 1; i < playing.size(); ++i)
        if (playing[i] != 0)
            return false;
    return true;
}
} // namespace

void TestDecoderStream::init()
{
    QVERIFY(server.SetFaults(QJsonArray()));
}

void TestDecoderStream::streamsIntoEmptyCacheToTheEnd()
{
    // Throttled so that the lesson plays while it downloads.
    // Slower still when the build is (a sanitizer run), so that it stays a race it cannot win.
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"rate", 600000 / TimeoutScale()}}}));
    QTemporaryDir folder;
    const Play play = RunPlay(Stream(video.size() - 184)
                              + QStringList {"--rate", "2", folder.path(), Hex(videoId)});
    QVERIFY2(play.exitCode == 0, qPrintable(play.lines.join('\n') + play.errors));
    QCOMPARE(play.First("Error"), QString());
    QVERIFY(play.First("Started").startsWith("Started "));
    QVERIFY(play.First("Started") != "Started 0 0");

    QFile file(folder.filePath(TestCourse::LessonName(videoId)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == video);

    // The playable time grows (more than one step) up to the duration.
    const QList<int> downloading = play.Values("Downloading");
    QVERIFY2(downloading.size() > 1, qPrintable(play.lines.join('\n')));
    QCOMPARE(downloading.last(), videoDuration);
    QVERIFY(std::is_sorted(downloading.begin(), downloading.end()));

    const QList<int> playing = play.Values("Playing");
    QCOMPARE(playing.first(), -1);
    QVERIFY2(EndsAtTheEnd(playing), qPrintable(play.lines.join('\n')));
    QVERIFY(playing.contains(videoDuration - 1));
    QVERIFY(play.First("Paint count").section(' ', 2).toInt() > 0);
}

void TestDecoderStream::playsAgainFromDiskWithoutServer()
{
    QTemporaryDir folder;
    QFile file(folder.filePath(TestCourse::LessonName(audioId)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(audio);
    file.close();
    // Nobody listens at this address: a request would fail and the run would wait forever.
    const Play play = RunPlay({"--server", "http://127.0.0.1:9/dl%1", "--size",
                               QString::number(audio.size() - 184), "--rate", "4", "--quiet",
                               folder.path(), Hex(audioId)});
    QVERIFY2(play.exitCode == 0, qPrintable(play.lines.join('\n') + play.errors));
    QCOMPARE(play.First("Started"), QString("Started 0 0"));
    QCOMPARE(play.Values("Downloading").first(), play.Values("Downloading").last());
    QVERIFY2(EndsAtTheEnd(play.Values("Playing")), qPrintable(play.lines.join('\n')));
    QCOMPARE(play.First("Paint count"), QString("Paint count 0"));
}

void TestDecoderStream::partialFileResumesFromItsSize()
{
    QTemporaryDir folder;
    QFile file(folder.filePath(TestCourse::LessonName(audioId)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(audio.left(audio.size() / 3));
    file.close();
    QVERIFY(server.ClearLog());
    const Play play = RunPlay(Stream(audio.size() - 184)
                              + QStringList {"--rate", "4", folder.path(), Hex(audioId)});
    QVERIFY2(play.exitCode == 0, qPrintable(play.lines.join('\n') + play.errors));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == audio);
    const QJsonArray log = server.Log();
    QCOMPARE(log.size(), 1);
    const QString query = log[0].toObject().value("query").toString();
    QVERIFY2(query.startsWith(QStringLiteral("bytes=%1&r=0&f=3&v=33").arg(audio.size() / 3)),
             qPrintable(query));
}

void TestDecoderStream::fileStartedOverRestartsTheRun()
{
    // The run has read the partial file's header and plays; the transfer breaks, and the
    // server answers the resume with 500 (it has the lesson in another form now): the file is
    // emptied and fetched from nothing, and the run starts again on the new file instead of
    // reading it with the old one's header and index.
    QTemporaryDir folder;
    QFile part(folder.filePath(TestCourse::LessonName(audioId)));
    QVERIFY(part.open(QIODevice::WriteOnly));
    const int kept = audio.size() / 3;
    part.write(audio.left(kept));
    part.close();
    // The fetch from nothing is slow: the run waits until the new file reaches the second it
    // was playing instead of going back to the start.
    QVERIFY(
        server.SetFaults(QJsonArray {QJsonObject {{"cut", 20000}, {"rate", 200000}, {"count", 1}},
                                     QJsonObject {{"status", 500}, {"skip", 1}, {"count", 1}},
                                     QJsonObject {{"rate", 60000}, {"skip", 2}, {"count", 1}}}));
    QVERIFY(server.ClearLog());
    const Play play = RunPlay(Stream(audio.size() - 184)
                              + QStringList {"--rate", "4", folder.path(), Hex(audioId)});
    QVERIFY2(play.exitCode == 0, qPrintable(play.lines.join('\n') + play.errors));
    QCOMPARE(play.First("Error"), QString());
    QCOMPARE(play.Values("Started").size(), 2);
    QVERIFY2(EndsAtTheEnd(play.Values("Playing")), qPrintable(play.lines.join('\n')));
    // After the second start the run goes on from where it was, not from 0.
    int before = -1, after = -1;
    bool second = false;
    for (const QString& line : play.lines) {
        if (line.startsWith(QLatin1String("Started")))
            second = before >= 0;
        const QStringList words = line.split(' ');
        if (words.value(0) != QLatin1String("Playing") || words.value(1).toInt() < 0)
            continue;
        if (!second)
            before = words.value(1).toInt();
        else if (after < 0)
            after = words.value(1).toInt();
    }
    QVERIFY2(before > 1 && after >= before - 1, qPrintable(play.lines.join('\n')));
    QVERIFY(part.open(QIODevice::ReadOnly));
    QVERIFY(part.readAll() == audio);

    // The server logs a request when it ends: the fetch from nothing may be logged after the
    // new run's own request (which resumes from what that fetch had written by the time the
    // run noticed the start over and stopped it), so it is found by its attempt number.
    QStringList bytes, log;
    QString fromNothing;
    for (const QJsonValue& entry : server.Log()) {
        const QUrlQuery query(entry.toObject().value("query").toString());
        bytes << query.queryItemValue("bytes");
        if (bytes.size() > 2 && query.queryItemValue("r") == QLatin1String("2"))
            fromNothing = query.queryItemValue("bytes");
        log << QString::fromUtf8(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact));
    }
    const QByteArray requests = log.join('\n').toUtf8();
    QVERIFY2(bytes.size() >= 3, requests.constData());
    // The resume, the resume after the break (500), the fetch from nothing.
    QVERIFY2(bytes[0] == QString::number(kept), requests.constData());
    QVERIFY2(bytes[1].toInt() >= kept, requests.constData());
    QVERIFY2(fromNothing == QString("0"), requests.constData());
}

void TestDecoderStream::downloadFailuresEndWithError_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("500 to a request from nothing") << 500;
    QTest::newRow("501") << 501;
    QTest::newRow("580") << 580;
    QTest::newRow("581") << 581;
    QTest::newRow("582") << 582;
}

void TestDecoderStream::downloadFailuresEndWithError()
{
    QFETCH(int, status);
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"status", status}}}));
    QTemporaryDir folder;
    const Play play
        = RunPlay(Stream(audio.size() - 184) + QStringList {folder.path(), Hex(audioId)});
    QCOMPARE(play.exitCode, 1);
    QCOMPARE(play.First("Error").section(' ', 0, 1), QStringLiteral("Error %1").arg(status));
    QCOMPARE(play.First("Started"), QString());
}

void TestDecoderStream::fullVolumeRefusesDownload()
{
    QTemporaryDir folder;
    const Play play = RunPlay(Stream(video.size() - 184)
                              + QStringList {"--free", "1000", folder.path(), Hex(videoId)});
    QCOMPARE(play.exitCode, 1);
    const int missing = int((video.size() - 1000) / 1048576);
    QCOMPARE(play.First("Error"), QStringLiteral("Error 14 %1 Test").arg(missing) + QChar(0x200E));
}

namespace {
// The index of the `n`-th event (1 for the first) that starts with `mark`, -1 when none.
int Nth(const QStringList& events, const QString& mark, int n)
{
    for (int i = 0; i < events.size(); ++i)
        if (events[i].startsWith(mark) && --n == 0)
            return i;
    return -1;
}

// The positions reported (Playing with a second of 0 or more) in events [from, to), each with
// its after-seek flag.
QList<QPair<int, bool>> Positions(const QStringList& events, int from, int to = -1)
{
    QList<QPair<int, bool>> out;
    for (int i = qMax(0, from); i < (to < 0 ? events.size() : to); ++i) {
        const QStringList words = events[i].split(' ');
        if (words.value(0) == QLatin1String("Playing") && words.value(1).toInt() >= 0)
            out.append({words.value(1).toInt(), words.value(2) == QLatin1String("1")});
    }
    return out;
}
} // namespace

bool TestDecoderStream::StartVideo(DecoderHarness& h, const QString& folder, int kept, int resume)
{
    QFile part(folder + "/" + TestCourse::LessonName(videoId));
    if (!part.open(QIODevice::WriteOnly) || part.write(video.left(kept)) != kept)
        return false;
    part.close();
    if (!server.SetFaults(QJsonArray {QJsonObject {{"status", 404}}}))
        return false;
    h.decoder->downloader->hostTemplate = server.Base().toString() + "/dl%1";
    h.settings.prefix = Prefix();
    h.settings.cacheMiB = 1;
    h.Start(folder, videoId, video.size() - 184, resume);
    return true;
}

int TestDecoderStream::JumpTo(DecoderHarness& h, int second)
{
    const auto accepted = [&h, second] {
        return h.decoder->ready && !h.decoder->seekRequested && second <= h.decoder->maxPlayable;
    };
    QElapsedTimer clock;
    clock.start();
    while (!accepted() && clock.elapsed() < Timeout(20000))
        QTest::qWait(20);
    if (!accepted())
        return -1;
    const int from = h.events.size();
    h.Seek(second);
    while (clock.elapsed() < Timeout(40000)) {
        for (const auto& [position, afterSeek] : Positions(h.events, from))
            if (afterSeek)
                return position;
        QTest::qWait(20);
    }
    return -1;
}

void TestDecoderStream::restartGoesOnWhereTheLearnerWas()
{
    // The stored position (9 s) is within the lesson's last 30 s: the run starts from 0. While
    // it plays the first seconds, the server has the lesson in another form (500) and the file
    // is fetched again from nothing: the run goes on from the second it was playing, not from
    // the stored position.
    QTemporaryDir folder;
    DecoderHarness h;
    QVERIFY(StartVideo(h, folder.path(), video.size() / 2, 9));
    QTRY_VERIFY_WITH_TIMEOUT(h.Values("Playing").contains(2), Timeout(20000));
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"status", 500}, {"count", 1}},
                                         QJsonObject {{"rate", 2 * VideoRate()}, {"skip", 1}}}));
    const auto resumed = [&h] {
        const int restart = Nth(h.events, "Started", 2);
        return restart >= 0 && !Positions(h.events, restart).isEmpty();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(resumed(), qPrintable(h.events.join(", ")), Timeout(30000));
    const int restart = Nth(h.events, "Started", 2);
    const int before = Positions(h.events, 0, restart).last().first;
    const int after = Positions(h.events, restart).first().first;
    QVERIFY2(before >= 2 && qAbs(after - before) <= 1, qPrintable(h.events.join(", ")));
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
}

void TestDecoderStream::failureDuringTheRestartWaitEndsTheRun_data()
{
    QTest::addColumn<bool>("fill");
    QTest::addColumn<int>("code");
    QTest::newRow("the server fails") << false << 501;
    QTest::newRow("the volume fills up") << true << 14;
}

void TestDecoderStream::failureDuringTheRestartWaitEndsTheRun()
{
    // The learner plays at 8 s; the file is fetched again, and the restarted run waits until
    // it reaches 8 s again. The download fails before that: the run ends with its error at
    // once, without playing the new file from 0 first (the window would take that for
    // playback and store it).
    QFETCH(bool, fill);
    QFETCH(int, code);
    QTemporaryDir temporary;
    SmallVolume volume;
    QString folder = temporary.path();
    // The volume's own free space, read through another process's root, is not what this
    // test is about: the check before the download sees plenty.
    FreeSpace::Fixed plenty(qint64(1) << 30);
    struct Uninstall
    {
        ~Uninstall() { FreeSpace::Install(nullptr); }
    } uninstall;
    if (fill) {
        if (!volume.Start(8 * 1048576))
            QUILLON_SKIP(Precondition::Namespaces, volume.Reason());
        folder = volume.Outside("c");
        QVERIFY(QDir().mkpath(folder));
        FreeSpace::Install(&plenty);
    }
    DecoderHarness h;
    QVERIFY(StartVideo(h, folder, video.size() * 3 / 4, 0));
    QVERIFY(JumpTo(h, 8) >= 7);
    // More than the run buffers before it starts (1 MiB), less than 8 s of the lesson.
    const int cut = 1048576 + 262144;
    QVERIFY(cut < 8 * VideoRate());
    QVERIFY(server.SetFaults(
        fill ? QJsonArray {QJsonObject {{"status", 500}, {"count", 1}},
                           QJsonObject {{"rate", VideoRate()}, {"skip", 1}}}
             : QJsonArray {
                 QJsonObject {{"status", 500}, {"count", 1}},
                 QJsonObject {{"rate", 2 * VideoRate()}, {"cut", cut}, {"skip", 1}, {"count", 1}},
                 QJsonObject {{"status", 501}, {"skip", 2}}}));
    if (fill) {
        QTRY_VERIFY2_WITH_TIMEOUT(h.Count("Started") == 2, qPrintable(h.events.join(", ")),
                                  Timeout(30000));
        QVERIFY(volume.Fill() >= 0);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(h.Count("Error") == 1, qPrintable(h.events.join(", ")),
                              Timeout(30000));
    QCOMPARE(h.Values("Error").first(), code);
    // Nothing was played on the new file (the restart begins with its Playing -1).
    QVERIFY2(Positions(h.events, Nth(h.events, "Playing -1", 2)).isEmpty(),
             qPrintable(h.events.join(", ")));
    QVERIFY(h.Stop());
}

void TestDecoderStream::seekDuringTheRestartWaitIsMade()
{
    // The restarted run waits (slowly) for the 8 s where the learner was; meanwhile the
    // learner jumps back to 2 s, which is there already: the run goes there at once, and
    // does not end up at 8 s once the file got that far.
    QTemporaryDir folder;
    DecoderHarness h;
    QVERIFY(StartVideo(h, folder.path(), video.size() * 3 / 4, 0));
    QVERIFY(JumpTo(h, 8) >= 7);
    QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"status", 500}, {"count", 1}},
                                         QJsonObject {{"rate", VideoRate()}, {"skip", 1}}}));
    QTRY_VERIFY2_WITH_TIMEOUT(h.Count("Started") == 2, qPrintable(h.events.join(", ")),
                              Timeout(30000));
    const int restart = Nth(h.events, "Started", 2);
    QVERIFY2(h.decoder->maxPlayable < 8, qPrintable(h.events.join(", ")));
    const int jumped = JumpTo(h, 2);
    QVERIFY2(jumped >= 1 && jumped <= 2, qPrintable(h.events.join(", ")));
    // Nothing else was played on the new file before.
    QCOMPARE(Positions(h.events, restart).first().first, jumped);
    QVERIFY(h.Stop());
    QCOMPARE(h.Count("Error"), 0);
}

QUILLON_TEST_MAIN(TestDecoderStream)
#include "tst_decoder_stream.moc"
