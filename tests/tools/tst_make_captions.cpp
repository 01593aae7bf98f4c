// `quillon course make` with captions: caption files beside a recording (WebVTT in UTF-8,
// SubRip in Windows-1256) and subtitle streams inside recordings (SubRip in Matroska, MP4
// timed text) become the lessons' tracks, written as UTF-8 WebVTT into cap/, listed in the
// items' "caps", kept by a later run and removed with their sources; damaged caption files keep
// their good cues and never cost a lesson; `course add` copies the tracks and refuses a
// hostile name, `serve` serves them over loopback.
#include "support/Files.h"
#include "support/Processes.h"
#include "support/ServeProcess.h"

#include "captions/CaptionText.h"
#include "captions/WebVtt.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

using Processes::Ffmpeg;
using Processes::Run;
using Processes::Tool;

// A short H.264/AAC recording (packed as it is, so quickly).
bool Recording(const QString& path, int seconds)
{
    const QString length = QString::number(seconds);
    return Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=160x120:rate=15:duration=") + length,
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=") + length, QStringLiteral("-c:v"),
                   QStringLiteral("libx264"), QStringLiteral("-preset"),
                   QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                   QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                   QStringLiteral("-shortest"), path});
}

// The recording with a SubRip file muxed in as a subtitle stream of `codec` ("srt" in
// Matroska, "mov_text" in MP4) tagged with `language`.
bool WithStream(const QString& recording, const QString& srt, const QString& codec,
                const QString& language, const QString& path)
{
    return Ffmpeg({QStringLiteral("-i"), recording, QStringLiteral("-i"), srt,
                   QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                   QStringLiteral("1"), QStringLiteral("-c"), QStringLiteral("copy"),
                   QStringLiteral("-c:s"), codec, QStringLiteral("-metadata:s:s:0"),
                   QStringLiteral("language=") + language, path});
}

constexpr auto Write = &WriteFileInFolder;
constexpr auto Read = &ReadFile;

QJsonObject Document(const QString& course)
{
    return QJsonDocument::fromJson(Read(course + QStringLiteral("/course.json"))).object();
}

// The document's lesson items by name.
QMap<QString, QJsonObject> Lessons(const QJsonObject& document)
{
    QMap<QString, QJsonObject> items;
    for (const QJsonValue& v : document.value(QLatin1String("items")).toArray())
        if (v.toObject().value(QLatin1String("size")).isArray())
            items.insert(v.toObject().value(QLatin1String("name")).toString(), v.toObject());
    return items;
}

// A track's file read back as a player reads it: its texts, in order.
QStringList TrackTexts(const QString& course, const QJsonObject& cap)
{
    const QByteArray bytes
        = Read(course + QStringLiteral("/cap/") + cap.value(QLatin1String("file")).toString());
    if (!bytes.startsWith("WEBVTT\n") || !CaptionText::IsUtf8(bytes))
        return {QStringLiteral("not UTF-8 WebVTT")};
    QStringList texts;
    for (const Cue& cue : WebVtt::Read(bytes))
        texts.append(cue.text);
    return texts;
}

QByteArray Srt(const QString& text)
{
    return text.toUtf8();
}

const QString Farsi1 = QStringLiteral("سلام، به اين درس خوش آمديد");
const QString Farsi2
    = QStringLiteral("امروز درباره‌ي حلقه‌ها صحبت مي‌كنيم");

} // namespace

class TestMakeCaptions : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString recording; // a 3-second H.264/AAC file the cases copy

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        recording = dir.filePath(QStringLiteral("recording.mp4"));
        QVERIFY(Recording(recording, 3));
    }

    // Side files and streams become the items' tracks, as UTF-8 WebVTT; a later run keeps
    // them, a removed source takes its track along; the course is served and added with them.
    void tracksFromFilesAndStreams()
    {
        const QString source = dir.filePath(QStringLiteral("lectures"));
        QVERIFY(QDir().mkpath(source + QStringLiteral("/1 Basics")));
        const QString lecture = source + QStringLiteral("/1 Basics/01 Loops.mp4");
        QVERIFY(QFile::copy(recording, lecture));
        QVERIFY(Write(source + QStringLiteral("/1 Basics/01 Loops.en.vtt"),
                      "WEBVTT\n\n00:00.500 --> 00:01.500\nFor <b>loops</b> &amp; more\n"));
        const QString farsi = QStringLiteral("1\r\n00:00:00,500 --> 00:00:01,500\r\n%1\r\n\r\n"
                                             "2\r\n00:00:01,500 --> 00:00:02,500\r\n%2\r\n")
                                  .arg(Farsi1, Farsi2);
        QVERIFY(Write(source + QStringLiteral("/1 Basics/01 Loops.fa.srt"),
                      QTextCodec::codecForName("windows-1256")->fromUnicode(farsi)));
        const QString srt = dir.filePath(QStringLiteral("stream.srt"));
        QVERIFY(Write(srt,
                      Srt(QStringLiteral("1\n00:00:00,400 --> 00:00:01,000\nFrom the "
                                         "stream\n\n2\n00:00:01,200 --> 00:00:02,000\n"
                                         "Second line\n"))));
        QVERIFY(WithStream(recording, srt, QStringLiteral("srt"), QStringLiteral("eng"),
                           source + QStringLiteral("/1 Basics/02 Talk.mkv")));
        QVERIFY(WithStream(recording, srt, QStringLiteral("mov_text"), QStringLiteral("per"),
                           source + QStringLiteral("/1 Basics/03 Clip.mp4")));

        ServeProcess server;
        QVERIFY2(server.Start(dir.filePath(QStringLiteral("served"))), qPrintable(server.Errors()));
        const QString course = server.Root() + QStringLiteral("/made");
        const QStringList make {QStringLiteral("course"), QStringLiteral("make"), source, course};
        const Run run = Tool(make);
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("1 Basics/01 Loops.fa.srt: 2 cues, read as "
                                                 "windows-1256")),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("1 Basics/01 Loops.en.vtt: 1 cue\n")),
                 qPrintable(run.out));
        QVERIFY2(!run.out.contains(QStringLiteral("skipped")), qPrintable(run.out));

        const QJsonObject document = Document(course);
        const QMap<QString, QJsonObject> lessons = Lessons(document);
        QCOMPARE(lessons.keys(), (QStringList {"Clip", "Loops", "Talk"}));
        auto caps = [&](const QString& name) {
            return lessons.value(name).value(QLatin1String("caps")).toArray();
        };
        const QString loops = lessons.value(QStringLiteral("Loops"))["_id"].toString();
        auto cap = [](const QString& lang, const QString& label, const QString& file) {
            return QJsonObject {{QStringLiteral("lang"), lang},
                                {QStringLiteral("label"), label},
                                {QStringLiteral("file"), file}};
        };
        QCOMPARE(caps(QStringLiteral("Loops")),
                 (QJsonArray {cap(QStringLiteral("en"), QStringLiteral("English"),
                                  loops + QStringLiteral(".en.vtt")),
                              cap(QStringLiteral("fa"), QStringLiteral("فارسی"),
                                  loops + QStringLiteral(".fa.vtt"))}));
        QCOMPARE(TrackTexts(course, caps(QStringLiteral("Loops"))[0].toObject()),
                 QStringList {"For <b>loops</b> &amp; more"});
        QCOMPARE(TrackTexts(course, caps(QStringLiteral("Loops"))[1].toObject()),
                 (QStringList {Farsi1, Farsi2}));
        const QStringList streamTexts {"From the stream", "Second line"};
        QCOMPARE(caps(QStringLiteral("Talk")).size(), 1);
        QCOMPARE(caps(QStringLiteral("Talk"))[0].toObject()["lang"].toString(), "en");
        QCOMPARE(TrackTexts(course, caps(QStringLiteral("Talk"))[0].toObject()), streamTexts);
        QCOMPARE(caps(QStringLiteral("Clip")).size(), 1);
        QCOMPARE(caps(QStringLiteral("Clip"))[0].toObject()["lang"].toString(), "fa");
        QCOMPARE(TrackTexts(course, caps(QStringLiteral("Clip"))[0].toObject()), streamTexts);
        // The stream's times are the lesson's: where the file puts the first subtitle packet
        // (ffmpeg moved it a little when muxing), from the file's start.
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"),
                     QStringLiteral("-select_streams"), QStringLiteral("s"),
                     QStringLiteral("-show_entries"),
                     QStringLiteral("format=start_time:packet=pts_time,duration_time"),
                     QStringLiteral("-of"), QStringLiteral("default=nw=1"),
                     source + QStringLiteral("/1 Basics/02 Talk.mkv")});
        QVERIFY(probe.waitForFinished(60000));
        QMap<QString, double> probed; // the first value of each key
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
            const QString key = QString::fromLatin1(line.split('=').value(0));
            if (!probed.contains(key) && line.contains('='))
                probed.insert(key, line.split('=').value(1).toDouble());
        }
        const qint64 start = qRound64(
            (probed.value(QStringLiteral("pts_time")) - probed.value(QStringLiteral("start_time")))
            * 1000);
        QVERIFY(qAbs(start - 400) < 100); // the cue of the file muxed
        const QList<Cue> talk
            = WebVtt::Read(Read(course + QStringLiteral("/cap/")
                                + caps(QStringLiteral("Talk"))[0].toObject()["file"].toString()));
        QCOMPARE(talk.value(0).start, start);
        QCOMPARE(talk.value(0).end,
                 start + qRound64(probed.value(QStringLiteral("duration_time")) * 1000));

        // Served over loopback as the pictures are, beside them.
        const QString file = caps(QStringLiteral("Loops"))[1].toObject()["file"].toString();
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(
            QNetworkRequest(QUrl(server.Base().toString() + QStringLiteral("/cap/") + file)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader)
                    .toString()
                    .startsWith(QStringLiteral("text/vtt")));
        QCOMPARE(reply->readAll(), Read(course + QStringLiteral("/cap/") + file));
        reply->deleteLater();

        // Added to a library: the player's course folder gets them in cap/.
        const QString into = dir.filePath(QStringLiteral("player/course"));
        const Run add
            = Tool({QStringLiteral("course"), QStringLiteral("add"), course, QStringLiteral("--db"),
                    dir.filePath(QStringLiteral("player/zr5.db")), QStringLiteral("--into"), into});
        QVERIFY2(add.code == 0, qPrintable(add.err));
        QCOMPARE(Read(into + QStringLiteral("/cap/") + file),
                 Read(course + QStringLiteral("/cap/") + file));

        // Nothing changed: nothing is made again and the document keeps its stamp.
        const QByteArray before = Read(course + QStringLiteral("/course.json"));
        const Run again = Tool(make);
        QVERIFY2(again.code == 0, qPrintable(again.out + again.err));
        QVERIFY2(!again.out.contains(QRegularExpression(QStringLiteral("^captions \\d+:"),
                                                        QRegularExpression::MultilineOption)),
                 qPrintable(again.out));
        QCOMPARE(Read(course + QStringLiteral("/course.json")), before);

        // A removed caption file takes its track along; a changed encoding remakes the rest.
        QVERIFY(QFile::remove(source + QStringLiteral("/1 Basics/01 Loops.en.vtt")));
        const Run removed = Tool(
            make
            + QStringList {QStringLiteral("--caption-encoding"), QStringLiteral("windows-1256")});
        QVERIFY2(removed.code == 0, qPrintable(removed.out + removed.err));
        const QJsonArray left = Lessons(Document(course)).value("Loops")["caps"].toArray();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].toObject()["lang"].toString(), "fa");
        QVERIFY(!QFileInfo::exists(course + QStringLiteral("/cap/") + loops
                                   + QStringLiteral(".en.vtt")));
        QCOMPARE(TrackTexts(course, left[0].toObject()), (QStringList {Farsi1, Farsi2}));

        // An encoding no one knows is refused before anything is touched.
        const Run unknown = Tool(
            make + QStringList {QStringLiteral("--caption-encoding"), QStringLiteral("klingon-8")});
        QCOMPARE(unknown.code, 2);
        QVERIFY2(unknown.err.contains(QStringLiteral("klingon-8")), qPrintable(unknown.err));
    }

    // Each caption file beside its own lesson: what the summary says, how many cues the track
    // keeps (none: no track), and every lesson is published, the run's exit code untouched.
    void badCaptionInputs()
    {
        struct Case
        {
            const char* name; // the caption file's suffix after the recording's name
            QByteArray bytes;
            int kept; // 0: the track is skipped
            QString summary; // what the summary says after "NAME.suffix: "
        };
        const QByteArray good = "1\n00:00:00,200 --> 00:00:00,800\nGood one\n\n"
                                "2\n00:00:01,000 --> 00:00:01,500\nGood two\n\n";
        QByteArray garbage(64 * 1024, '\0');
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 7919 + 13) % 251);
        const QList<Case> cases {
            {"srt", good + "3\n00:00:02,0 --> 00:00:02,500\nBad\n", 2,
             QStringLiteral("2 cues, first bad line 10: malformed timestamp")},
            {"en.srt", "1\nno timing here\n\n" + good, 2,
             QStringLiteral("2 cues, first bad line 1: missing timestamp")},
            {"fr.srt",
             "2\n00:00:01,000 --> 00:00:02,000\nSecond\n\n"
             "1\n00:00:00,500 --> 00:00:01,500\nFirst, overlapping\n",
             2, QStringLiteral("2 cues\n")},
            {"de.srt", "1\n00:00:00,500 --> 00:00:01,000\n\n\n" + good, 2,
             QStringLiteral("2 cues, first bad line 2: empty cue")},
            {"es.srt",
             "1\n00:00:00,100 --> 00:00:00,150\n" + QByteArray(10 << 20, 'x') + "\n\n" + good, 2,
             QStringLiteral("2 cues, first bad line 1: a line longer than 65536 characters")},
            {"it.srt", garbage, 0, QStringLiteral("skipped, no good cue (first bad line ")},
            {"pt.srt",
             good
                 + "3\n00:00:02,500 --> 00:00:09,000\nCut at the end\n\n"
                   "4\n00:00:05,000 --> 00:00:06,000\nAfter the end\n",
             3, QStringLiteral("3 cues, first bad line 14: starts after the lesson ends")},
            {"ass",
             "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
             "Effect, Text\nDialogue: 0,0:00:0.x,0:00:01.00,Default,,0,0,0,,Bad\n"
             "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}Good{\\i0}\\Nline\n",
             1, QStringLiteral("1 cue, first bad line 3: malformed timestamp")},
            {"ru.vtt", "", 0, QStringLiteral("skipped, no cue in it")},
        };
        const QString source = dir.filePath(QStringLiteral("bad"));
        QVERIFY(QDir().mkpath(source));
        for (int i = 0; i < cases.size(); ++i) {
            const QString name = QStringLiteral("lesson %1").arg(i + 1);
            QVERIFY(QFile::copy(recording, source + QLatin1Char('/') + name + ".mp4"));
            QVERIFY(Write(source + QLatin1Char('/') + name + QLatin1Char('.') + cases[i].name,
                          cases[i].bytes));
        }
        const QString course = dir.filePath(QStringLiteral("bad-course"));
        const Run run = Tool({QStringLiteral("course"), QStringLiteral("make"), source, course});
        QCOMPARE(run.code, 0);
        const QMap<QString, QJsonObject> lessons = Lessons(Document(course));
        QCOMPARE(lessons.size(), cases.size());
        for (int i = 0; i < cases.size(); ++i) {
            const QString name = QStringLiteral("lesson %1").arg(i + 1);
            const QString line
                = name + QLatin1Char('.') + cases[i].name + QStringLiteral(": ") + cases[i].summary;
            QVERIFY2(run.out.contains(line), qPrintable(line + QStringLiteral("\n") + run.out));
            const QJsonArray caps = lessons.value(name).value(QLatin1String("caps")).toArray();
            QCOMPARE(caps.size(), cases[i].kept ? 1 : 0);
            if (!cases[i].kept)
                continue;
            const QList<Cue> cues = WebVtt::Read(
                Read(course + QStringLiteral("/cap/") + caps[0].toObject()["file"].toString()));
            QCOMPARE(cues.size(), cases[i].kept);
            for (int k = 0; k < cues.size(); ++k) {
                QVERIFY(cues[k].end <= 3100); // none past the lesson's end
                // One cue on screen at a time: sorted, none running into the next.
                if (k > 0)
                    QVERIFY2(cues[k - 1].end <= cues[k].start, qPrintable(name));
            }
        }
        const QList<Cue> overlapping
            = WebVtt::Read(Read(course + QStringLiteral("/cap/")
                                + lessons.value(QStringLiteral("lesson 3"))["caps"]
                                      .toArray()[0]
                                      .toObject()["file"]
                                      .toString()));
        QCOMPARE(overlapping.value(0).text, QStringLiteral("First, overlapping"));
        QCOMPARE(overlapping.value(0).end, 1000); // trimmed to the next start
        QCOMPARE(overlapping.value(1).text, QStringLiteral("Second"));
    }
};

QTEST_GUILESS_MAIN(TestMakeCaptions)
#include "tst_make_captions.moc"
