// `quillon course make` and `quillon pack --encode` on a folder of lecture files of mixed kinds
// made by the ffmpeg program: the course document, its lessons (re-encoded where needed, with
// chapters and cover art), text pages with pictures, the skipped files, a run after new files
// were added (identifiers kept), and a run interrupted by SIGINT in the middle of an encoding
// (continued by the next run, nothing half-written under a final name). The course made is
// added to a library and served by `quillon serve` as it is. Hostile lecture folders (files
// and pictures outside them), sound that changes shape mid-file, a second run on one course,
// a source that fails after it was published and a file cut short; the natural order and the
// titles of lecture names.
#include "support/Files.h"
#include "support/Processes.h"
#include "support/ServeProcess.h"
#include "tools/SourceNames.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using Processes::Ffmpeg;
using Processes::Run;
using Processes::Tool;

QStringList Lavfi(const QString& video, const QString& audio)
{
    QStringList args;
    if (!video.isEmpty())
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << video;
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << audio;
    return args;
}

const QString Picture = QStringLiteral("testsrc2=size=160x120:rate=15:duration=2");
QString Tone(int frequency, int rate = 44100, int seconds = 2)
{
    return QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
        .arg(frequency)
        .arg(rate)
        .arg(seconds);
}

// The lecture folder: one file of each kind the command meets.
bool MakeSource(const QString& root)
{
    QDir dir(root);
    if (!dir.mkpath(QStringLiteral("1 Basics/pics")) || !dir.mkpath(QStringLiteral("2 Intro"))
        || !dir.mkpath(QStringLiteral("10 Wrap-up")))
        return false;
    const QString chapters = dir.filePath(QStringLiteral("chapters.txt"));
    QFile marks(chapters);
    if (!marks.open(QIODevice::WriteOnly)
        || marks.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
                       "title=Start\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\n"
                       "title=Middle part\n")
            < 0)
        return false;
    marks.close();
    const bool made
        // H.264/AAC in MP4: packed as it is.
        = Ffmpeg(Lavfi(Picture, Tone(440))
                 + QStringList {QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                QStringLiteral("-c:a"), QStringLiteral("aac"),
                                QStringLiteral("-b:a"), QStringLiteral("32k"),
                                QStringLiteral("-shortest"),
                                dir.filePath(QStringLiteral("2 Intro/01 - Welcome.mp4"))})
        // VP9/Opus in WebM: re-encoded.
        && Ffmpeg(Lavfi(Picture, Tone(550, 48000))
                  + QStringList {QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"),
                                 QStringLiteral("-deadline"), QStringLiteral("realtime"),
                                 QStringLiteral("-cpu-used"), QStringLiteral("8"),
                                 QStringLiteral("-b:v"), QStringLiteral("100k"),
                                 QStringLiteral("-c:a"), QStringLiteral("libopus"),
                                 QStringLiteral("-shortest"),
                                 dir.filePath(QStringLiteral("2 Intro/02_Setup.webm"))})
        // MP3 with cover art and a title tag: an audio lesson with its picture.
        && Ffmpeg(Lavfi(QString(), Tone(330))
                  + QStringList {QStringLiteral("-f"),
                                 QStringLiteral("lavfi"),
                                 QStringLiteral("-i"),
                                 QStringLiteral("color=c=red:size=64x64:duration=1"),
                                 QStringLiteral("-frames:v"),
                                 QStringLiteral("1"),
                                 QStringLiteral("-map"),
                                 QStringLiteral("0:a"),
                                 QStringLiteral("-map"),
                                 QStringLiteral("1:v"),
                                 QStringLiteral("-c:a"),
                                 QStringLiteral("libmp3lame"),
                                 QStringLiteral("-b:a"),
                                 QStringLiteral("32k"),
                                 QStringLiteral("-c:v"),
                                 QStringLiteral("mjpeg"),
                                 QStringLiteral("-disposition:v"),
                                 QStringLiteral("attached_pic"),
                                 QStringLiteral("-metadata"),
                                 QStringLiteral("title=A Talk"),
                                 dir.filePath(QStringLiteral("10 Wrap-up/talk.mp3"))})
        // MPEG-4/Opus in Matroska with two chapter marks: re-encoded, chapters kept.
        && Ffmpeg(Lavfi(Picture, Tone(660, 48000))
                  + QStringList {QStringLiteral("-i"), chapters, QStringLiteral("-map"),
                                 QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                                 QStringLiteral("-map_chapters"), QStringLiteral("2"),
                                 QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                 QStringLiteral("-c:a"), QStringLiteral("libopus"),
                                 QStringLiteral("-shortest"),
                                 dir.filePath(QStringLiteral("1 Basics/3 chapters.mkv"))})
        && Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=blue:size=32x32"), QStringLiteral("-frames:v"),
                   QStringLiteral("1"), dir.filePath(QStringLiteral("1 Basics/pics/diagram.png"))});
    QFile::remove(chapters);
    QFile page(dir.filePath(QStringLiteral("1 Basics/notes.md")));
    QFile stray(dir.filePath(QStringLiteral("1 Basics/stray.txt")));
    return made && page.open(QIODevice::WriteOnly)
        && page.write("# Notes on basics\n\nSome **bold** text and a picture:\n\n"
                      "![A diagram](pics/diagram.png)\n\n- one\n- two\n")
        > 0
        && stray.open(QIODevice::WriteOnly) && stray.write("not a lesson\n") > 0;
}

constexpr auto Write = &WriteFileInFolder;
constexpr auto Read = &ReadFile;

// Every file under a folder with its bytes: what a refused run must leave as it was.
QMap<QString, QByteArray> Contents(const QString& folder)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        all.insert(QDir(folder).relativeFilePath(path), Read(path));
    }
    return all;
}

QJsonObject ReadJson(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

// The document's items by name.
QMap<QString, QJsonObject> ByName(const QJsonObject& document)
{
    QMap<QString, QJsonObject> items;
    for (const QJsonValue& v : document.value(QLatin1String("items")).toArray())
        items.insert(v.toObject().value(QLatin1String("name")).toString(), v.toObject());
    return items;
}

// Every lesson file of the folder is complete: its size is what the item or state says.
QString LessonFileProblems(const QString& folder)
{
    const QJsonObject state = ReadJson(folder + QStringLiteral("/.quillon-make.json"));
    QMap<QString, qint64> finished; // file name -> size recorded when it was finished
    const QJsonObject files = state.value(QLatin1String("files")).toObject();
    for (const QString& key : files.keys()) {
        const QJsonObject record = files.value(key).toObject();
        if (record.contains(QLatin1String("size")))
            finished.insert(record.value(QLatin1String("id")).toString() + QStringLiteral(".zarn"),
                            qint64(record.value(QLatin1String("size")).toDouble()));
    }
    QStringList problems;
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.zarn")})) {
        if (!finished.contains(file.fileName()))
            problems << file.fileName() + QStringLiteral(" is not a finished lesson");
        else if (finished.value(file.fileName()) != file.size())
            problems << file.fileName() + QStringLiteral(" has another size than recorded");
    }
    return problems.join(QStringLiteral("; "));
}

} // namespace

class TestMake : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString source, course;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        source = dir.filePath(QStringLiteral("lectures"));
        course = dir.filePath(QStringLiteral("course"));
        QVERIFY(MakeSource(source));
    }

    // One folder of mixed lecture files becomes a course in one command.
    void makesCourseFromMixedFolder()
    {
        const Run run = Tool({QStringLiteral("course"), QStringLiteral("make"), source, course,
                              QStringLiteral("--name"), QStringLiteral("Made course")});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        // Not a terminal: plain lines, one per file, and the summary with the skipped file.
        QVERIFY2(!run.out.contains(QLatin1Char('\r')), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("[1/4] 1 Basics/3 chapters.mkv  100%")),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("[2/4] 2 Intro/01 - Welcome.mp4  packed as is")));
        QVERIFY(run.out.contains(QRegularExpression(
            QStringLiteral("\\[3/4\\] 2 Intro/02_Setup.webm  100%  [0-9.]+x  encoded in"))));
        QVERIFY2(run.out.contains(QStringLiteral("4 lessons (3 encoded, 1 packed as is, 0 kept), "
                                                 "1 text pages")),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("skipped 1:\n  1 Basics/stray.txt: not a lesson "
                                                 "or a text page (.txt)\n")),
                 qPrintable(run.out));
        QVERIFY(!QFileInfo::exists(course + QStringLiteral("/.partial")));

        const QJsonObject document = ReadJson(course + QStringLiteral("/course.json"));
        const QJsonArray items = document.value(QLatin1String("items")).toArray();
        // Natural order of segments and files; names from title tags or cleaned file names.
        QStringList order;
        for (const QJsonValue& v : items)
            order << v.toObject().value(QLatin1String("type")).toString() + QLatin1Char(':')
                    + v.toObject().value(QLatin1String("name")).toString();
        QCOMPARE(order,
                 (QStringList {"seg:Basics", "vid:chapters", "txt:Notes on basics", "seg:Intro",
                               "vid:Welcome", "vid:Setup", "seg:Wrap-up", "aud:A Talk"}));
        const auto byName = ByName(document);
        QCOMPARE(document.value(QLatin1String("info")).toObject().value(QLatin1String("name")),
                 QJsonValue(QStringLiteral("Made course")));

        // Lessons: complete files of the size the document gives, H.264/AAC inside.
        for (const char* name : {"chapters", "Welcome", "Setup", "A Talk"}) {
            const QJsonObject item = byName.value(name);
            const QString file = course + QLatin1Char('/')
                + item.value(QLatin1String("_id")).toString() + QStringLiteral(".zarn");
            QCOMPARE(QFileInfo(file).size(),
                     qint64(item.value(QLatin1String("size")).toArray().at(0).toDouble()) + 184);
            QCOMPARE(item.value(QLatin1String("cdn")).toArray().size(), 2);
            QVERIFY(qAbs(item.value(QLatin1String("time")).toInt() - 2000) <= 100);
            const Run probe = Tool({QStringLiteral("probe"), file});
            QVERIFY2(probe.code == 0, qPrintable(probe.err));
            QVERIFY2(probe.out.contains(QStringLiteral("audio: stream 0, aac")),
                     qPrintable(probe.out));
            QCOMPARE(probe.out.contains(QStringLiteral("h264, 160x120")),
                     QString::fromLatin1(name) != QLatin1String("A Talk"));
        }
        // Matroska chapter marks, in seconds.
        QCOMPARE(byName.value("chapters").value(QLatin1String("items")).toArray(),
                 (QJsonArray {QJsonObject {{"name", "Start"}, {"time", 0}},
                              QJsonObject {{"name", "Middle part"}, {"time", 1}}}));
        // The MP3's cover art is the audio lesson's picture; the first video's first frame the
        // course's.
        const QString talkPicture = byName.value("A Talk").value(QLatin1String("img")).toString();
        QFile cover(course + QStringLiteral("/img/") + talkPicture);
        QVERIFY2(cover.open(QIODevice::ReadOnly), qPrintable(talkPicture));
        QVERIFY(cover.read(3) == QByteArray("\xff\xd8\xff"));
        const QString coursePicture = document.value(QLatin1String("info"))
                                          .toObject()
                                          .value(QLatin1String("img"))
                                          .toString();
        QImage first(course + QStringLiteral("/img/") + coursePicture);
        QCOMPARE(first.size(), QSize(160, 120));
        // The text page: HTML with its picture copied and named in "imgs".
        const QJsonObject notes = byName.value("Notes on basics");
        const QJsonArray imgs = notes.value(QLatin1String("imgs")).toArray();
        QCOMPARE(imgs.size(), 1);
        QVERIFY(notes.value(QLatin1String("text"))
                    .toString()
                    .contains(QStringLiteral("<img src=\"/img/") + imgs[0].toString()));
        QVERIFY(
            notes.value(QLatin1String("text")).toString().contains(QStringLiteral("<b>bold</b>")));
        const QColor blue
            = QImage(course + QStringLiteral("/img/") + imgs[0].toString()).pixelColor(5, 5);
        QVERIFY2(blue.blue() > 240 && blue.red() < 16 && blue.green() < 16,
                 qPrintable(blue.name()));

        // Accepted as it is: added to a library, and served.
        const Run add = Tool({QStringLiteral("course"), QStringLiteral("add"), course,
                              QStringLiteral("--db"), dir.filePath(QStringLiteral("lib/zr5.db"))});
        QVERIFY2(add.code == 0, qPrintable(add.err));
        ServeProcess server;
        QVERIFY2(server.Start(course), qPrintable(server.Errors()));
        QNetworkAccessManager manager;
        QByteArray body = QByteArray(1, char(100)) + char(2)
            + QByteArray::fromHex(document.value(QLatin1String("owner")).toString().toLatin1())
            + QByteArray::fromHex(document.value(QLatin1String("info"))
                                      .toObject()
                                      .value(QLatin1String("_id"))
                                      .toString()
                                      .toLatin1());
        QDataStream(&body, QIODevice::Append) << qint64(0);
        QNetworkRequest api(server.Api());
        api.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/octet-stream"));
        QNetworkReply* reply = manager.post(api, body);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        QCOMPARE(QJsonDocument::fromJson(reply->readAll())
                     .object()
                     .value(QLatin1String("crs"))
                     .toObject()
                     .value(QLatin1String("data"))
                     .toArray(),
                 items);
    }

    // A run after files were added: new lessons, the old ones kept with their identifiers and
    // files, and the document's stamp moves.
    void laterRunKeepsIdentifiers()
    {
        const QJsonObject before = ReadJson(course + QStringLiteral("/course.json"));
        QVERIFY(!before.isEmpty());
        // Unchanged sources: everything kept, the document and its stamp as they were.
        const Run same = Tool({QStringLiteral("course"), QStringLiteral("make"), source, course,
                               QStringLiteral("--name"), QStringLiteral("Made course")});
        QVERIFY2(same.code == 0, qPrintable(same.out + same.err));
        QVERIFY2(same.out.contains(QStringLiteral("4 lessons (0 encoded, 0 packed as is, 4 kept)")),
                 qPrintable(same.out));
        QCOMPARE(ReadJson(course + QStringLiteral("/course.json")), before);

        QVERIFY(Ffmpeg(Lavfi(QString(), Tone(880))
                       + QStringList {QStringLiteral("-c:a"), QStringLiteral("flac"),
                                      source + QStringLiteral("/2 Intro/03 Extra.flac")}));
        const Run run = Tool({QStringLiteral("course"), QStringLiteral("make"), source, course,
                              QStringLiteral("--name"), QStringLiteral("Made course")});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("5 lessons (1 encoded, 0 packed as is, 4 kept)")),
                 qPrintable(run.out));
        const QJsonObject after = ReadJson(course + QStringLiteral("/course.json"));
        const auto old = ByName(before), now = ByName(after);
        for (const QString& name : old.keys())
            QCOMPARE(now.value(name), old.value(name));
        QCOMPARE(now.value("Extra").value(QLatin1String("type")).toString(), QStringLiteral("aud"));
        QVERIFY(after.value(QLatin1String("sync")).toDouble()
                > before.value(QLatin1String("sync")).toDouble());
        QCOMPARE(after.value(QLatin1String("info")), before.value(QLatin1String("info")));
        QCOMPARE(after.value(QLatin1String("owner")), before.value(QLatin1String("owner")));
        QCOMPARE(LessonFileProblems(course), QString());

        // A source taken away takes its lesson, file and picture along (and its segment, now
        // empty); a lesson file nobody recorded (a run killed right after writing it) goes too.
        const QJsonObject talk = now.value("A Talk");
        const QString talkFile
            = course + QLatin1Char('/') + talk.value(QLatin1String("_id")).toString() + ".zarn";
        const QString talkPicture
            = course + QStringLiteral("/img/") + talk.value(QLatin1String("img")).toString();
        QVERIFY(QFileInfo::exists(talkFile) && QFileInfo::exists(talkPicture));
        QVERIFY(QFile::remove(source + QStringLiteral("/10 Wrap-up/talk.mp3")));
        QFile unrecorded(course + QStringLiteral("/00112233445566778899aabb.zarn"));
        QVERIFY(unrecorded.open(QIODevice::WriteOnly) && unrecorded.write("x") == 1);
        unrecorded.close();
        const Run fewer = Tool({QStringLiteral("course"), QStringLiteral("make"), source, course,
                                QStringLiteral("--name"), QStringLiteral("Made course")});
        QVERIFY2(fewer.code == 0, qPrintable(fewer.out + fewer.err));
        const auto left = ByName(ReadJson(course + QStringLiteral("/course.json")));
        QVERIFY(!left.contains("A Talk") && !left.contains("Wrap-up"));
        QCOMPARE(left.value("Extra"), now.value("Extra"));
        QVERIFY(!QFileInfo::exists(talkFile));
        QVERIFY(!QFileInfo::exists(talkPicture));
        QVERIFY(!unrecorded.exists());
        QCOMPARE(LessonFileProblems(course), QString());
        QCOMPARE(QDir(course).entryList({QStringLiteral("*.zarn")}).size(), 4);
    }

    // SIGINT in the middle of a long encoding: the run stops, the finished lesson stays, the
    // interrupted one is under no final name; the next run keeps the first and makes the other.
    // A second run started meanwhile is refused.
    void interruptedRunContinues()
    {
        const QString longSource = dir.filePath(QStringLiteral("long"));
        const QString out = dir.filePath(QStringLiteral("long-course"));
        QVERIFY(QDir().mkpath(longSource));
        QVERIFY(QFile::copy(source + QStringLiteral("/2 Intro/01 - Welcome.mp4"),
                            longSource + QStringLiteral("/1 first.mp4")));
        // Motion JPEG with PCM sound: quick to make, slow enough to encode at a slow preset.
        QVERIFY(Ffmpeg(
            Lavfi(QStringLiteral("testsrc2=size=480x270:rate=25:duration=20"), Tone(440, 44100, 20))
            + QStringList {QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-q:v"),
                           QStringLiteral("10"), QStringLiteral("-c:a"),
                           QStringLiteral("pcm_s16le"), QStringLiteral("-shortest"),
                           longSource + QStringLiteral("/2 long.avi")}));
        const QStringList args {QStringLiteral("course"),   QStringLiteral("make"), longSource, out,
                                QStringLiteral("--preset"), QStringLiteral("slow")};
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(QStringLiteral(QUILLON_TOOL), args);
        QVERIFY(make.waitForStarted());
        // The encoding of the long file has begun once its temporary file exists.
        const QDir partial(out + QStringLiteral("/.partial"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !partial.entryList(QDir::Files | QDir::Hidden).isEmpty()
                    || make.state() == QProcess::NotRunning;
            },
            60000));
        QVERIFY2(make.state() == QProcess::Running, make.readAll().constData());
        // A second run on the same course meanwhile refuses at once, leaving the first alone.
        const Run second = Tool(args);
        QVERIFY2(second.code == 1 && second.out.isEmpty(), qPrintable(second.out + second.err));
        QVERIFY2(second.err.contains(QStringLiteral("another quillon course make run")),
                 qPrintable(second.err));
        QVERIFY2(make.state() == QProcess::Running, make.readAll().constData());
        QTest::qWait(300);
        ::kill(pid_t(make.processId()), SIGINT);
        QVERIFY(make.waitForFinished(30000));
        const QString said = QString::fromUtf8(make.readAll());
        QCOMPARE(make.exitStatus(), QProcess::NormalExit);
        QVERIFY2(make.exitCode() == 130, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("[2/2] 2 long.avi")) && said.contains("interrupted"),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("1 finished lessons are kept")), qPrintable(said));
        // Exactly the finished lesson is there, complete; nothing else, no document yet.
        QCOMPARE(QDir(out).entryList({QStringLiteral("*.zarn")}).size(), 1);
        QCOMPARE(LessonFileProblems(out), QString());
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/course.json")));
        QVERIFY(!partial.exists());
        const QString firstFile = QDir(out).entryList({QStringLiteral("*.zarn")}).first();
        const QDateTime firstWritten = QFileInfo(out + QLatin1Char('/') + firstFile).lastModified();

        const Run again = Tool(args);
        QVERIFY2(again.code == 0, qPrintable(again.out + again.err));
        QVERIFY2(again.out.contains(QStringLiteral("[1/2] 1 first.mp4  kept from the last run")),
                 qPrintable(again.out));
        QVERIFY2(
            again.out.contains(QStringLiteral("2 lessons (1 encoded, 0 packed as is, 1 kept)")),
            qPrintable(again.out));
        QCOMPARE(QFileInfo(out + QLatin1Char('/') + firstFile).lastModified(), firstWritten);
        QCOMPARE(LessonFileProblems(out), QString());
        QCOMPARE(QDir(out).entryList({QStringLiteral("*.zarn")}).size(), 2);
        const auto items = ByName(ReadJson(out + QStringLiteral("/course.json")));
        QVERIFY(qAbs(items.value("long").value(QLatin1String("time")).toInt() - 20000) <= 100);
        QVERIFY(firstFile.startsWith(items.value("first").value(QLatin1String("_id")).toString()));
    }

    // Folders it must not write into, and bad options: refused before anything is written (not
    // even the folder).
    void refusesBadFolders_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("message");
        QTest::newRow("inside the lectures")
            << QStringLiteral("lectures/out") << QStringList() << QStringLiteral("outside");
        QTest::newRow("inside the lectures through a link")
            << QStringLiteral("link-to-lectures/out") << QStringList() << QStringLiteral("outside");
        QTest::newRow("a folder of other files")
            << QStringLiteral("foreign") << QStringList() << QStringLiteral("not made by");
        QTest::newRow("quality out of range")
            << QStringLiteral("fresh")
            << QStringList {QStringLiteral("--crf"), QStringLiteral("60")}
            << QStringLiteral("--crf must be");
        QTest::newRow("unknown preset")
            << QStringLiteral("fresh")
            << QStringList {QStringLiteral("--preset"), QStringLiteral("warp")}
            << QStringLiteral("--preset must be");
    }
    void refusesBadFolders()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, extra);
        QFETCH(QString, message);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("foreign"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("link-to-lectures")))
                || QFile::link(source, dir.filePath(QStringLiteral("link-to-lectures"))));
        QFile keep(dir.filePath(QStringLiteral("foreign/keep.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly) && keep.write("mine") == 4);
        keep.close();
        const Run run = Tool(QStringList {QStringLiteral("course"), QStringLiteral("make"), source,
                                          dir.filePath(output)}
                             + extra);
        QVERIFY(run.code != 0);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("foreign")))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList {QStringLiteral("keep.txt")});
        QVERIFY(!QFileInfo::exists(source + QStringLiteral("/out")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("fresh/course.json"))));
    }

    // Nothing outside the lecture folder is published: not through "..", a percent-encoded
    // absolute path or a link, neither as a picture nor as a page or lesson. The summary says
    // what was refused and why.
    void refusesFilesOutsideTheLectures_data()
    {
        QTest::addColumn<QString>("page"); // written in the lecture folder
        QTest::addColumn<QString>("text"); // SECRET: the outside picture's path, %-encoded
        QTest::addColumn<QString>("link"); // a link made in the lecture folder, or empty
        QTest::addColumn<QString>("target"); // what it leads to (SECRET, NOTES, LESSON)
        QTest::addColumn<QString>("said");
        const QString refused = QStringLiteral("is outside the lecture folder; not published");
        const QString linked
            = QStringLiteral("a link to a file outside the lecture folder; not published");
        QTest::newRow("../ out of a segment")
            << QStringLiteral("1 Part/page.md") << QStringLiteral("![a](../../outside/secret.png)")
            << QString() << QString()
            << QStringLiteral("1 Part/page.md: its picture ../../outside/secret.png ") + refused;
        QTest::newRow("percent-encoded absolute path")
            << QStringLiteral("page.md") << QStringLiteral("![a](SECRET)") << QString() << QString()
            << QStringLiteral("page.md: its picture %2F");
        QTest::newRow("../ far past the root")
            << QStringLiteral("page.md")
            << QStringLiteral("![env](") + QStringLiteral("../").repeated(40)
                + QStringLiteral("proc/self/environ)")
            << QString() << QString() << QStringLiteral("/proc/self/environ ") + refused;
        QTest::newRow("HTML page, ../")
            << QStringLiteral("page.html")
            << QStringLiteral("<html><body><p>Hi</p><img src=\"../outside/secret.png\"></body>"
                              "</html>")
            << QString() << QString()
            << QStringLiteral("page.html: its picture ../outside/secret.png ") + refused;
        QTest::newRow("picture linked to a file outside")
            << QStringLiteral("page.md") << QStringLiteral("![a](pics/shot.png)")
            << QStringLiteral("pics/shot.png") << QStringLiteral("SECRET")
            << QStringLiteral("page.md: its picture pics/shot.png ") + refused;
        QTest::newRow("page linked to a file outside")
            << QStringLiteral("page.md") << QStringLiteral("Nothing here.")
            << QStringLiteral("1 Part/notes.md") << QStringLiteral("NOTES")
            << QStringLiteral("1 Part/notes.md: ") + linked;
        QTest::newRow("lesson linked to a file outside")
            << QStringLiteral("page.md") << QStringLiteral("Nothing here.")
            << QStringLiteral("2 Talk/talk.mp4") << QStringLiteral("LESSON")
            << QStringLiteral("2 Talk/talk.mp4: ") + linked;
    }
    void refusesFilesOutsideTheLectures()
    {
        QFETCH(QString, page);
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, said);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString lectures = root.filePath(QStringLiteral("lectures/course"));
        const QString out = root.filePath(QStringLiteral("out"));
        // Outside: a picture and a page of the publisher's that are not for learners.
        QImage red(8, 8, QImage::Format_RGB32), green(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        green.fill(Qt::green);
        const QString secret = root.filePath(QStringLiteral("lectures/outside/secret.png"));
        const QString notes = root.filePath(QStringLiteral("lectures/outside/notes.md"));
        QVERIFY(QDir().mkpath(QFileInfo(secret).path()) && red.save(secret));
        QVERIFY(Write(notes, "# Private\n\nTOPSECRET-NOTES\n"));
        // Inside: a page with its own picture, so that there is a course to look at.
        QVERIFY(QDir().mkpath(lectures + QStringLiteral("/pics"))
                && green.save(lectures + QStringLiteral("/pics/ok.png")));
        QVERIFY(Write(lectures + QStringLiteral("/0 good.md"), "# Good\n\n![ok](pics/ok.png)\n"));
        QVERIFY(Write(lectures + QLatin1Char('/') + page,
                      text.replace(QStringLiteral("SECRET"),
                                   QString::fromUtf8(QUrl::toPercentEncoding(secret)))
                          .toUtf8()));
        if (!link.isEmpty()) {
            const QString to = target == QLatin1String("SECRET") ? secret
                : target == QLatin1String("NOTES")
                ? notes
                : source + QStringLiteral("/2 Intro/01 - Welcome.mp4");
            QVERIFY(QDir().mkpath(QFileInfo(lectures + QLatin1Char('/') + link).path()));
            QVERIFY(QFile::link(to, lectures + QLatin1Char('/') + link));
        }

        const Run run = Tool({QStringLiteral("course"), QStringLiteral("make"), lectures, out});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(said) && run.out.contains(QStringLiteral("; not published")),
                 qPrintable(run.out));
        // The picture folder holds the good picture alone; the document names nothing else.
        const QStringList images = QDir(out + QStringLiteral("/img")).entryList(QDir::Files);
        QCOMPARE(images.size(), 1);
        QCOMPARE(QImage(out + QStringLiteral("/img/") + images[0]).pixelColor(1, 1),
                 QColor(Qt::green));
        const QByteArray document = Read(out + QStringLiteral("/course.json"));
        QVERIFY(!document.isEmpty());
        QVERIFY(!document.contains("TOPSECRET"));
        QVERIFY(!document.contains("\"vid\""));
        for (const QJsonValue& v :
             QJsonDocument::fromJson(document).object().value(QLatin1String("items")).toArray())
            for (const QJsonValue& img : v.toObject().value(QLatin1String("imgs")).toArray())
                QCOMPARE(img.toString(), images[0]);
        QCOMPARE(QDir(out).entryList({QStringLiteral("*.zarn")}), QStringList());
    }

    // Sound that changes layout or rate in the middle (parts joined, a broadcast switching
    // channels) is encoded whole, at its own length.
    void encodesSoundThatChangesMidFile_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("first"); // lavfi filters after the tone: -af of each part
        QTest::addColumn<int>("firstRate");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondRate");
        const QString surround = QStringLiteral("pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0");
        QTest::newRow("5.1 at 48 kHz, then mono at 32 kHz")
            << QStringLiteral("ac3") << surround << 48000 << QStringLiteral("pan=mono|c0=c0")
            << 32000;
        QTest::newRow("stereo, then mono")
            << QStringLiteral("mp2") << QStringLiteral("pan=stereo|c0=c0|c1=c0") << 48000
            << QStringLiteral("pan=mono|c0=c0") << 48000;
        QTest::newRow("the rate alone, 48 kHz then 16 kHz")
            << QStringLiteral("mp2") << QStringLiteral("pan=stereo|c0=c0|c1=c0") << 48000
            << QStringLiteral("pan=stereo|c0=c0|c1=c0") << 16000;
    }
    void encodesSoundThatChangesMidFile()
    {
        QFETCH(QString, codec);
        QFETCH(QString, first);
        QFETCH(int, firstRate);
        QFETCH(QString, second);
        QFETCH(int, secondRate);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString lectures = root.filePath(QStringLiteral("lectures"));
        QVERIFY(QDir().mkpath(lectures));
        // Two parts of 2 s each joined by FFmpeg's concat reader: one MPEG-TS file whose sound
        // changes shape at 2 s, with times running on.
        const QStringList parts {root.filePath(QStringLiteral("1.ts")),
                                 root.filePath(QStringLiteral("2.ts"))};
        const QStringList filters {first, second};
        const int rates[] = {firstRate, secondRate};
        QString list;
        for (int i = 0; i < 2; i++) {
            QVERIFY(Ffmpeg(Lavfi(QString(), Tone(440 + 220 * i, rates[i]))
                           + QStringList {QStringLiteral("-af"), filters[i], QStringLiteral("-c:a"),
                                          codec, QStringLiteral("-f"), QStringLiteral("mpegts"),
                                          parts[i]}));
            list += QStringLiteral("file '%1'\n").arg(parts[i]);
        }
        QVERIFY(Write(root.filePath(QStringLiteral("parts.txt")), list.toUtf8()));
        QVERIFY(Ffmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                        QStringLiteral("0"), QStringLiteral("-i"),
                        root.filePath(QStringLiteral("parts.txt")), QStringLiteral("-c"),
                        QStringLiteral("copy"), lectures + QStringLiteral("/joined.ts")}));

        const QString out = root.filePath(QStringLiteral("out"));
        const Run run = Tool({QStringLiteral("course"), QStringLiteral("make"), lectures, out});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("1 lessons (1 encoded")), qPrintable(run.out));
        const QJsonObject lesson = ByName(ReadJson(out + QStringLiteral("/course.json")))
                                       .value(QStringLiteral("joined"));
        const int time = lesson.value(QLatin1String("time")).toInt();
        QVERIFY2(qAbs(time - 4000) <= 150, qPrintable(QString::number(time)));
        QCOMPARE(lesson.value(QLatin1String("type")).toString(), QStringLiteral("aud"));
    }

    // While one run works on a course, another on the same course refuses at once and touches
    // nothing; once the first has ended, the next one works.
    void secondRunOnOneCourseRefused()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString lectures = root.filePath(QStringLiteral("lectures"));
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(Write(lectures + QStringLiteral("/page.md"), "# A page\n\nText.\n"));
        const QStringList args {QStringLiteral("course"), QStringLiteral("make"), lectures, out};
        const Run made = Tool(args);
        QVERIFY2(made.code == 0, qPrintable(made.out + made.err));
        const QString lockFile = out + QStringLiteral("/.quillon-make.lock");
        QVERIFY(QFileInfo::exists(lockFile));
        // A changed page: a run that went ahead would write a new document.
        QVERIFY(Write(lectures + QStringLiteral("/page.md"), "# Changed\n\nText.\n"));
        const auto before = Contents(out);

        // This test holds the lock as a running `course make` does.
        const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const Run second = Tool(args);
        ::close(fd);
        QVERIFY2(second.code != 0, qPrintable(second.out + second.err));
        QVERIFY2(second.err.contains(QStringLiteral("another quillon course make run is working "
                                                    "on")),
                 qPrintable(second.err));
        QCOMPARE(Contents(out), before);

        const Run after = Tool(args);
        QVERIFY2(after.code == 0, qPrintable(after.out + after.err));
        QVERIFY(ByName(ReadJson(out + QStringLiteral("/course.json"))).contains("Changed"));
    }

    // A published source that cannot be made this time (a file still being copied) keeps its
    // lesson, file and identifier; the run says so and fails. Whole again, it is the same lesson.
    void failedSourceKeepsItsLesson()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString lectures = root.filePath(QStringLiteral("lectures"));
        const QString out = root.filePath(QStringLiteral("out"));
        const QString file = lectures + QStringLiteral("/1 Part/welcome.mp4");
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(QFile::copy(source + QStringLiteral("/2 Intro/01 - Welcome.mp4"), file));
        QVERIFY(QFile::copy(source + QStringLiteral("/2 Intro/02_Setup.webm"),
                            lectures + QStringLiteral("/1 Part/setup.webm")));
        const QStringList args {QStringLiteral("course"), QStringLiteral("make"), lectures, out};
        const Run made = Tool(args);
        QVERIFY2(made.code == 0, qPrintable(made.out + made.err));
        const QJsonObject first = ReadJson(out + QStringLiteral("/course.json"));
        const QJsonObject welcome = ByName(first).value(QStringLiteral("welcome"));
        const QString lessonFile
            = out + QLatin1Char('/') + welcome.value(QLatin1String("_id")).toString() + ".zarn";
        const QByteArray lessonBytes = Read(lessonFile);
        QVERIFY(!lessonBytes.isEmpty());

        // Cut short (its index is at the end): FFmpeg cannot read it now.
        const QByteArray whole = Read(file);
        QVERIFY(Write(file, whole.left(whole.size() / 2)));
        const Run cut = Tool(args);
        QVERIFY2(cut.code != 0, qPrintable(cut.out + cut.err));
        QVERIFY2(cut.out.contains(QStringLiteral("2 lessons (0 encoded, 0 packed as is, 1 kept, "
                                                 "1 failed and kept as before)")),
                 qPrintable(cut.out));
        QVERIFY2(cut.out.contains(QStringLiteral("failed, the lesson made before is kept 1:\n"
                                                 "  1 Part/welcome.mp4: not a lesson")),
                 qPrintable(cut.out));
        QCOMPARE(ReadJson(out + QStringLiteral("/course.json")).value(QLatin1String("items")),
                 first.value(QLatin1String("items")));
        QVERIFY(Read(lessonFile) == lessonBytes);
        QCOMPARE(LessonFileProblems(out), QString());

        // Whole again: kept from before, with the same identifier.
        QVERIFY(Write(file, whole));
        const Run again = Tool(args);
        QVERIFY2(again.code == 0, qPrintable(again.out + again.err));
        QVERIFY2(
            again.out.contains(QStringLiteral("2 lessons (0 encoded, 0 packed as is, 2 kept)")),
            qPrintable(again.out));
        QCOMPARE(ByName(ReadJson(out + QStringLiteral("/course.json"))).value("welcome"), welcome);
        QVERIFY(Read(lessonFile) == lessonBytes);
    }

    // A file cut short whose index still says the whole length: the lesson takes the length
    // it really has, and the summary warns.
    void truncatedSourceTakesItsRealLength_data()
    {
        QTest::addColumn<QStringList>("codecs");
        QTest::newRow("packed as is") << QStringList {
            QStringLiteral("-c:v"),      QStringLiteral("libx264"),  QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"),      QStringLiteral("aac")};
        QTest::newRow("re-encoded")
            << QStringList {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                            QStringLiteral("libmp3lame")};
    }
    void truncatedSourceTakesItsRealLength()
    {
        QFETCH(QStringList, codecs);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString lectures = root.filePath(QStringLiteral("lectures"));
        const QString whole = root.filePath(QStringLiteral("whole.mp4"));
        QVERIFY(QDir().mkpath(lectures));
        // The index first (faststart), so that the first 60 % still opens and says 8 s.
        QVERIFY(Ffmpeg(
            Lavfi(QStringLiteral("testsrc2=size=160x120:rate=15:duration=8"), Tone(440, 44100, 8))
            + codecs
            + QStringList {QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                           QStringLiteral("-shortest"), whole}));
        const QByteArray bytes = Read(whole);
        QVERIFY(Write(lectures + QStringLiteral("/cut.mp4"), bytes.left(bytes.size() * 6 / 10)));
        const QString out = root.filePath(QStringLiteral("out"));
        const Run run = Tool({QStringLiteral("course"), QStringLiteral("make"), lectures, out});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        const int time = ByName(ReadJson(out + QStringLiteral("/course.json")))
                             .value(QStringLiteral("cut"))
                             .value(QLatin1String("time"))
                             .toInt();
        QVERIFY2(time > 2000 && time < 6500, qPrintable(QString::number(time)));
        QVERIFY2(run.out.contains(QStringLiteral("warnings 1:\n  cut.mp4: it says it lasts 0:08 "
                                                 "but holds 0:0")),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("(is the file complete?)")), qPrintable(run.out));
    }

    // The natural order is one order: numbers of any script by value and before words, words
    // by collation without case; no cycle whatever the mix.
    void naturalOrderIsOneOrder()
    {
        const QStringList sorted {
            QStringLiteral("\u0661 \u0634\u0631\u0648\u0639"), // "١ شروع" (Arabic-Indic one)
            QStringLiteral("2 Intro"),
            QStringLiteral("02 Setup"),
            QStringLiteral("\u06F2 \u0645\u0642\u062F\u0645\u0647"), // "۲ مقدمه" (Persian two)
            QStringLiteral("3D Graphics"),
            QStringLiteral("10 Summary"),
            QStringLiteral("\u06F1\u06F0 \u062E\u0644\u0627\u0635\u0647"), // "۱۰ خلاصه"
            QStringLiteral("A9"),
            QStringLiteral("a9"),
            QStringLiteral("a10"),
            QStringLiteral("Intro"),
            QStringLiteral("intro"),
            QStringLiteral("Intro 2"),
            QStringLiteral("\u0627\u0644\u0641"), // "الف"
        };
        // A strict order over every pair and triple.
        for (const QString& a : sorted) {
            QVERIFY2(!SourceNames::Less(a, a), qPrintable(a));
            for (const QString& b : sorted) {
                if (a != b)
                    QVERIFY2(SourceNames::Less(a, b) != SourceNames::Less(b, a),
                             qPrintable(a + QStringLiteral(" | ") + b));
                for (const QString& c : sorted)
                    if (SourceNames::Less(a, b) && SourceNames::Less(b, c))
                        QVERIFY2(
                            SourceNames::Less(a, c),
                            qPrintable(a + QStringLiteral(" < ") + b + QStringLiteral(" < ") + c));
            }
        }
        // The same result from every starting order.
        QStringList names = sorted;
        std::reverse(names.begin(), names.end());
        for (int i = 0; i < names.size(); i++) {
            std::rotate(names.begin(), names.begin() + 1, names.end());
            QStringList copy = names;
            std::sort(copy.begin(), copy.end(), &SourceNames::Less);
            QCOMPARE(copy, sorted);
        }
    }

    void titlesDropLeadingNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("ASCII") << QStringLiteral("03 - Loops.mp4") << true
                               << QStringLiteral("Loops");
        QTest::newRow("Persian digits")
            << QStringLiteral("\u06F0\u06F3 - \u0645\u0642\u062F\u0645\u0647.mp4") << true
            << QStringLiteral("\u0645\u0642\u062F\u0645\u0647");
        QTest::newRow("Arabic-Indic digits, folder")
            << QStringLiteral("\u0661\u0662_\u0627\u0644\u0641") << false
            << QStringLiteral("\u0627\u0644\u0641");
        QTest::newRow("a number that is part of the name")
            << QStringLiteral("3D Graphics.mkv") << true << QStringLiteral("3D Graphics");
        QTest::newRow("nothing but a number")
            << QStringLiteral("\u06F1\u06F2.mp3") << true << QStringLiteral("\u06F1\u06F2");
    }
    void titlesDropLeadingNumbers()
    {
        QFETCH(QString, name);
        QFETCH(bool, file);
        QFETCH(QString, title);
        QCOMPARE(SourceNames::Title(name, file), title);
    }

    // On a terminal the file's line is redrawn in place (carriage returns) and ends once.
    void terminalLineRedrawnInPlace()
    {
        const QString lectures = dir.filePath(QStringLiteral("tty"));
        QVERIFY(QDir().mkpath(lectures));
        QVERIFY(QFile::copy(source + QStringLiteral("/2 Intro/02_Setup.webm"),
                            lectures + QStringLiteral("/1 Setup.webm")));
        // script(1) runs the command on a pseudo-terminal of its own.
        QProcess script;
        script.start(QStringLiteral("script"),
                     {QStringLiteral("-qec"),
                      QStringLiteral("'%1' course make '%2' '%3'")
                          .arg(QStringLiteral(QUILLON_TOOL), lectures,
                               dir.filePath(QStringLiteral("tty-course"))),
                      QStringLiteral("/dev/null")});
        QVERIFY(script.waitForFinished(120000));
        QCOMPARE(script.exitCode(), 0);
        const QString out = QString::fromUtf8(script.readAllStandardOutput());
        QString line;
        for (const QString& l : out.split(QLatin1Char('\n')))
            if (l.contains(QStringLiteral("encoded in")))
                line = l;
        QVERIFY2(line.count(QStringLiteral("\r[1/1] 1 Setup.webm")) >= 2, qPrintable(out));
        QVERIFY2(line.contains(QRegularExpression(QStringLiteral("100%  [0-9.]+x  encoded in"))),
                 qPrintable(out));
        QCOMPARE(out.count(QStringLiteral("encoded in")), 1);
    }

    // `pack --encode`: one VP9/Opus file becomes a lesson; without --encode it is refused with
    // the way out named.
    void packEncodesOneFile()
    {
        const QString input = source + QStringLiteral("/2 Intro/02_Setup.webm");
        const QString output = dir.filePath(QStringLiteral("one.zarn"));
        const Run refused = Tool({QStringLiteral("pack"), input, output});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("quillon pack --encode")),
                 qPrintable(refused.err));
        QVERIFY(!QFileInfo::exists(output));
        const Run run = Tool({QStringLiteral("pack"), QStringLiteral("--encode"),
                              QStringLiteral("--max-height"), QStringLiteral("90"), input, output});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY(run.out.contains(QStringLiteral("encoded: yes")));
        const Run probe = Tool({QStringLiteral("probe"), output});
        QVERIFY2(probe.out.contains(QStringLiteral("h264, 120x90")), qPrintable(probe.out));
        QVERIFY(probe.out.contains(QStringLiteral("aac")));
        // Nothing of the encoding is left beside the output.
        QCOMPARE(
            QDir(dir.path()).entryList({QStringLiteral(".encode-*")}, QDir::Files | QDir::Hidden),
            QStringList());
    }
};

QTEST_GUILESS_MAIN(TestMake)
#include "tst_make.moc"
