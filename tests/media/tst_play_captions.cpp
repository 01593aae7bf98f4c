// `quillon play` prints "Caption START END TEXT" as each cue of the lesson's chosen track begins
// to show, from the course document (course.json) and "cap/" of the lesson's folder: at the
// frames' times in a video lesson, at its seconds in an audio lesson, each cue once, cues
// skipped by a seek never.
#include "captions/CaptionTrack.h"
#include "captions/WebVtt.h"
#include "support/EngineMedia.h"
#include "support/Processes.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Processes::Play;

Play RunPlay(const QStringList& args)
{
    return Processes::RunPlay(args, 120000);
}

QStringList Captions(const Play& play)
{
    QStringList out;
    for (const QString& line : play.lines)
        if (line.startsWith(QLatin1String("Caption ")))
            out.append(line);
    return out;
}

// The index of the first line starting with `prefix`, -1 when none.
int IndexOf(const QStringList& lines, const QString& prefix)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(prefix))
            return i;
    return -1;
}

} // namespace

class TestPlayCaptions : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    QString folder;
    QByteArray videoId, audioId, bareId;

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        EngineMedia media(work.path());
        const QByteArray video = media.Lesson("av");
        const QByteArray audio = media.Lesson("a");
        QVERIFY2(!video.isEmpty() && !audio.isEmpty(), qPrintable(media.Errors()));
        folder = work.filePath(QStringLiteral("course"));
        TestCourse course(folder);
        videoId = course.AddLesson("Video", video.size() - 184);
        audioId = course.AddLesson("Audio", audio.size() - 184, 1, 0, 1, true);
        bareId = course.AddLesson("Bare", video.size() - 184);
        const QString v = QString::fromLatin1(videoId.toHex()),
                      a = QString::fromLatin1(audioId.toHex());
        const QHash<QString, QList<CaptionTrack>> caps {
            {v,
             {{"en", "English", v + ".en.vtt"}, {"fa", QStringLiteral(u"فارسی"), v + ".fa.vtt"}}},
            {a, {{"en", "English", a + ".en.vtt"}}}};
        for (int i = 0; i < course.items.size(); ++i) {
            QJsonObject item = course.items[i].toObject();
            const QString id = item.value("_id").toString();
            if (caps.contains(id)) {
                item.insert("caps", CaptionTrack::ToJson(caps[id]));
                course.items[i] = item;
            }
        }
        QVERIFY(course.Write());
        for (const auto& [id, bytes] :
             {std::pair {videoId, video}, std::pair {audioId, audio}, std::pair {bareId, video}}) {
            QFile file(folder + "/" + TestCourse::LessonName(id));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        QVERIFY(QDir(folder).mkpath("cap"));
        const QList<QPair<QString, QList<Cue>>> files {
            {v + ".en.vtt",
             {{1000, 2000, "one", {}},
              {3000, 3500, "two\nlines", {}},
              {8000, 9000, "<i>three</i> &amp; more", {}}}},
            {v + ".fa.vtt", {{2000, 3000, QStringLiteral(u"دو"), {}}}},
            {a + ".en.vtt", {{2000, 3000, "heard", {}}}},
        };
        for (const auto& f : files) {
            QFile file(folder + "/cap/" + f.first);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(WebVtt::Write(f.second)) > 0);
        }
    }

    // The first track by default: each cue once, in order, its text without markup and its
    // lines joined; a cue begins to show only once its time has come (after the decoder's
    // position reached its second).
    void videoCuesShowOnceAtTheirTime()
    {
        const Play play = RunPlay({folder, QString::fromLatin1(videoId.toHex())});
        QCOMPARE(play.exitCode, 0);
        QCOMPARE(Captions(play),
                 QStringList({"Caption 1000 2000 one", "Caption 3000 3500 two lines",
                              "Caption 8000 9000 three & more"}));
        const int three = IndexOf(play.lines, "Caption 8000");
        QVERIFY(IndexOf(play.lines, "Playing 7 ") >= 0);
        QVERIFY(IndexOf(play.lines, "Playing 7 ") < three);
        // Painted frames before the cue: at least 8 s worth of the lesson's frames.
        int paints = 0;
        for (int i = 0; i < three; ++i)
            paints += play.lines[i].startsWith("Paint ");
        int total = 0;
        for (const QString& line : play.lines)
            total += line.startsWith("Paint ") && !line.startsWith("Paint count");
        QVERIFY2(paints * 12 >= total * 8 - total / 6,
                 qPrintable(QStringLiteral("%1 of %2").arg(paints).arg(total)));
    }

    // A track by language; a seek over a cue never shows it, a cue the seek lands in shows.
    void chosenTrackAndSeek_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("never");
        QTest::newRow("farsi") << QStringList {"--captions", "fa", "--quiet"}
                               << QStringList {QStringLiteral(u"Caption 2000 3000 دو")}
                               << QStringList {"Caption 1000 2000 one"};
        QTest::newRow("seek over") << QStringList {"--quiet", "--seek", "2:8"}
                                   << QStringList {"Caption 8000 9000 three & more"}
                                   << QStringList {"Caption 3000 3500 two lines"};
    }
    void chosenTrackAndSeek()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, never);
        const Play play
            = RunPlay(QStringList {folder, QString::fromLatin1(videoId.toHex())} + options);
        QCOMPARE(play.exitCode, 0);
        const QStringList captions = Captions(play);
        for (const QString& line : shown)
            QCOMPARE(captions.count(line), 1);
        for (const QString& line : never)
            QVERIFY2(!captions.contains(line), qPrintable(line));
    }

    // An audio lesson follows its seconds.
    void audioLesson()
    {
        const Play play
            = RunPlay({folder, QString::fromLatin1(audioId.toHex()), "--quiet", "--seconds", "5"});
        QCOMPARE(play.exitCode, 0);
        QCOMPARE(Captions(play), QStringList({"Caption 2000 3000 heard"}));
        QVERIFY(IndexOf(play.lines, "Playing 2 ") < IndexOf(play.lines, "Caption 2000"));
    }

    // A lesson without tracks plays without Caption lines; a language it lacks is refused.
    void noTrack()
    {
        const Play bare
            = RunPlay({folder, QString::fromLatin1(bareId.toHex()), "--quiet", "--seconds", "2"});
        QCOMPARE(bare.exitCode, 0);
        QVERIFY(Captions(bare).isEmpty());
        const Play missing
            = RunPlay({folder, QString::fromLatin1(videoId.toHex()), "--captions", "de"});
        QCOMPARE(missing.exitCode, 2);
        QVERIFY2(missing.errors.contains("no caption track \"de\""), qPrintable(missing.errors));
    }
};

QTEST_MAIN(TestPlayCaptions)
#include "tst_play_captions.moc"
