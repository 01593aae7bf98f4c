// `quillon play` end to end: a real packed lesson streamed from the real `quillon serve` into
// an empty or partial cache file, played again from disk with the server gone, and the
// download failures that end a run with an Error line and a non-zero exit.
#include "support/EngineMedia.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

struct Play
{
    int exitCode = -1;
    QStringList lines;
    QString errors;

    QList<int> Values(const QString& event) const
    {
        QList<int> out;
        for (const QString& line : lines)
            if (line.startsWith(event + ' '))
                out.append(line.section(' ', 1, 1).toInt());
        return out;
    }
    QString First(const QString& event) const
    {
        for (const QString& line : lines)
            if (line.startsWith(event + ' '))
                return line;
        return QString();
    }
};

Play RunPlay(const QStringList& args, int timeoutMs = 60000)
{
    Play play;
    QProcess process;
    process.start(QStringLiteral(QUILLON_TOOL), QStringList {"play"} + args);
    if (!process.waitForFinished(Timeout(timeoutMs))) {
        process.kill();
        process.waitForFinished();
    }
    play.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    play.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    play.errors = QString::fromUtf8(process.readAllStandardError());
    return play;
}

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

    QStringList Stream(int size) const
    {
        return {"--server",
                server.Base().toString() + "/dl%1",
                "--prefix",
                QStringLiteral("/%1/%2/%3/")
                    .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                         QString::fromLatin1(course->cid.toHex())),
                "--size",
                QString::number(size),
                "--quiet",
                "--pcache",
                "1"};
    }
    static QString Hex(const QByteArray& id) { return QString::fromLatin1(id.toHex()); }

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

    QStringList bytes, log;
    for (const QJsonValue& entry : server.Log()) {
        bytes << QUrlQuery(entry.toObject().value("query").toString()).queryItemValue("bytes");
        log << QString::fromUtf8(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact));
    }
    const QByteArray requests = log.join('\n').toUtf8();
    QVERIFY2(bytes.size() >= 3, requests.constData());
    // The resume, the resume after the break (500), the fetch from nothing.
    QVERIFY2(bytes[0] == QString::number(kept), requests.constData());
    QVERIFY2(bytes[1].toInt() >= kept, requests.constData());
    QVERIFY2(bytes[2] == QString("0"), requests.constData());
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

QTEST_MAIN(TestDecoderStream)
#include "tst_decoder_stream.moc"
