// A course made from lecture files with `quillon course make` and added with `quillon course
// add`, in the real window under the real X server (Xvfb), sound into the PulseAudio null sink:
//   - a course the player never loaded (no stored document, no server) says so in the player
//     area instead of showing an empty page;
//   - the added course opens with all its contents while no server runs;
//   - once `quillon serve` serves the made folder as it is, its re-encoded lesson (MPEG-4 and
//     Opus in Matroska at the source) plays with its two chapters on the position slider, and
//     its Markdown page shows with its picture;
//   - the lesson's three caption tracks (a WebVTT beside it, a Windows-1256 Farsi SubRip beside
//     it, a SubRip stream inside it) are published as UTF-8 WebVTT and each shows on screen in
//     its cue's time and not after, the Farsi one right to left.
#include "base/Configs.h"
#include "captions/CaptionTrack.h"
#include "exams/MText.h"
#include "library/SCourse.h"
#include "library/WMedia.h"
#include "library/WText.h"
#include "player/LTime.h"
#include "player/MError.h"
#include "player/WFoot.h"
#include "player/WSlider.h"
#include "support/CaptionPixels.h"
#include "support/EndToEnd.h"
#include "support/Processes.h"
#include "support/ScreenPixels.h"
#include "support/Skip.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QSqlQuery>
#include <QTextCodec>
#include <QUrl>
#include <QtTest>

namespace {

// "Learning Qt" (Arabic yeh: the Windows code page has no Farsi one): a Farsi word, then a
// short English one, as Farsi captions often mix them.
const QString FarsiLine = QStringLiteral(u"يادگيري Qt");

bool Run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                 process.readAll().constData());
        return false;
    }
    return true;
}

using Processes::Ffmpeg;

} // namespace

class MadeCourseTest : public QObject
{
    Q_OBJECT

    EndToEnd e2e;
    QString made;
    Win* win = nullptr;
    QByteArray lid, cid;

    template<typename T> T* Content(const QString& name) const
    {
        for (T* c : win->side->course->findChildren<T*>())
            if (c->name == name.toLower())
                return c;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(e2e.Begin(), "no temporary folder for the test's home");
        // The lectures: a talk with two chapter marks, and notes with a picture.
        const QString lectures = e2e.Path(QStringLiteral("lectures"));
        QVERIFY(QDir().mkpath(lectures + QStringLiteral("/1 Lecture/pics")));
        const QString marks = e2e.Path(QStringLiteral("marks.txt"));
        QFile chapters(marks);
        QVERIFY(chapters.open(QIODevice::WriteOnly));
        chapters.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\n"
                       "title=Opening\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=8000\n"
                       "title=Second half\n");
        chapters.close();
        // Captions: a stream inside the recording, a WebVTT and a Farsi SubRip in the Windows
        // code page beside it (as Farsi subtitle files very often are); one cue each, 1 s to
        // 3 s. Each line is a long word, then a short one.
        const QString embedded = e2e.Path(QStringLiteral("talk.srt"));
        QFile srt(embedded);
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:01,000 --> 00:00:03,000\nUnderstanding it\n");
        srt.close();
        QFile vtt(lectures + QStringLiteral("/1 Lecture/1 Talk.vtt"));
        QVERIFY(vtt.open(QIODevice::WriteOnly));
        vtt.write("WEBVTT\n\n00:00:01.000 --> 00:00:03.000\nRemembering it\n");
        vtt.close();
        QFile farsi(lectures + QStringLiteral("/1 Lecture/1 Talk.fa.srt"));
        QVERIFY(farsi.open(QIODevice::WriteOnly));
        farsi.write(QTextCodec::codecForName("windows-1256")
                        ->fromUnicode(QStringLiteral("1\r\n00:00:01,000 --> 00:00:03,000\r\n")
                                      + FarsiLine + QStringLiteral("\r\n")));
        farsi.close();
        QVERIFY(Ffmpeg({QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=320x180:rate=25:duration=8"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=8"),
                        QStringLiteral("-i"),
                        marks,
                        QStringLiteral("-i"),
                        embedded,
                        QStringLiteral("-map"),
                        QStringLiteral("0"),
                        QStringLiteral("-map"),
                        QStringLiteral("1"),
                        QStringLiteral("-map"),
                        QStringLiteral("3"),
                        QStringLiteral("-c:s"),
                        QStringLiteral("srt"),
                        QStringLiteral("-metadata:s:s:0"),
                        QStringLiteral("language=eng"),
                        QStringLiteral("-map_chapters"),
                        QStringLiteral("2"),
                        QStringLiteral("-c:v"),
                        QStringLiteral("mpeg4"),
                        QStringLiteral("-c:a"),
                        QStringLiteral("libopus"),
                        QStringLiteral("-t"), // not -shortest: the captions' stream ends early
                        QStringLiteral("8"),
                        lectures + QStringLiteral("/1 Lecture/1 Talk.mkv")}));
        QVERIFY(
            Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=green:size=48x48"), QStringLiteral("-frames:v"),
                    QStringLiteral("1"), lectures + QStringLiteral("/1 Lecture/pics/fig.png")}));
        QFile notes(lectures + QStringLiteral("/1 Lecture/2 notes.md"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("# Reading notes\n\nThe figure:\n\n![figure](pics/fig.png)\n");
        notes.close();
        made = e2e.Path(QStringLiteral("course"));
        QVERIFY(Run(QStringLiteral(QUILLON_TOOL),
                    {QStringLiteral("course"), QStringLiteral("make"), lectures, made,
                     QStringLiteral("--name"), QStringLiteral("Made course")}));

        const QString started = e2e.StartUp(EndToEnd::Language::English);
        CONFS->capbg = 2; // an opaque box: the captions' letters are their own pixels
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QString added = e2e.Add(made);
        QVERIFY2(added.isEmpty(), qPrintable(added));
        QSqlQuery query(QStringLiteral("SELECT lid, cid FROM courses"));
        QVERIFY(query.next());
        lid = query.value(0).toByteArray();
        cid = query.value(1).toByteArray();
        // A course whose document never arrived: its row has no stored document.
        QSqlQuery never;
        never.prepare(QStringLiteral("INSERT INTO courses (lid, cid, info, path) VALUES (?, ?, "
                                     "'{\"name\":\"Never seen\"}', ?)"));
        never.addBindValue(lid);
        never.addBindValue(QByteArray(12, '\x7'));
        never.addBindValue(e2e.Path(QStringLiteral("never")));
        QVERIFY(never.exec());

        win = new Win;
        win->show();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(win, 10000));
    }

    void cleanup()
    {
        EndToEnd::ScreenOnFailure(
            QStringLiteral("e2e-made-%1").arg(QString::fromLatin1(QTest::currentTestFunction())),
            "step");
    }

    void cleanupTestCase()
    {
        delete win;
        win = nullptr;
        e2e.End();
    }

    // No stored document and no server: a message in place of an empty course page.
    void neverLoadedCourseSaysSo()
    {
        win->Course(lid, QByteArray(12, '\x7'));
        QTRY_VERIFY_WITH_TIMEOUT(win->area->error->isVisible(), 30000);
        QCOMPARE(win->area->error->message->text(), Win::tr("Course Never Loaded."));
        QVERIFY(win->area->error->message->text().contains(QStringLiteral("not been loaded")));
        QVERIFY(!win->courseOpen);
        QVERIFY(win->side->isEnabled());
        QVERIFY(!win->side->course->isVisible());
    }

    // The added course opens offline with its segment, lesson (and chapters) and page.
    void addedCourseOpensOffline()
    {
        win->Course(lid, cid);
        QTRY_VERIFY_WITH_TIMEOUT(
            win->courseOpen && win->side->isEnabled() && win->side->course->isVisible(), 30000);
        WMedia* talk = Content<WMedia>(QStringLiteral("Talk"));
        QVERIFY(talk);
        QCOMPARE(talk->chapters.size(), 2);
        QVERIFY(Content<WText>(QStringLiteral("Reading notes")));
        QVERIFY(!win->area->error->isVisible());
    }

    // Served as it was made: the re-encoded lesson plays, its chapters on the slider.
    void madeLessonPlaysWithChapters()
    {
        QUILLON_SERVE_AT_PLAYER_PORT(e2e, made);
        WMedia* talk = Content<WMedia>(QStringLiteral("Talk"));
        QVERIFY(talk);
        win->Start(talk);
        QTRY_VERIFY_WITH_TIMEOUT(win->playing && win->area->surfaceWidget
                                     && win->area->surfaceWidget->isVisible()
                                     && win->area->foot->time->position >= 1,
                                 30000);
        const auto& chapters = win->area->foot->slider->chapters;
        QCOMPARE(chapters.size(), 2);
        QCOMPARE(chapters[0].name, QStringLiteral("Opening"));
        QCOMPARE(chapters[1].name, QStringLiteral("Second half"));
        QCOMPARE(chapters[1].time, 3);
        const QImage first = ScreenPixels::Centre(win->area->surfaceWidget);
        QTRY_VERIFY_WITH_TIMEOUT(ScreenPixels::Centre(win->area->surfaceWidget) != first, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->position >= 4, 20000);
    }

    // The three tracks as published: UTF-8 WebVTT with their words; in the window each shows in
    // its cue's time (1 s to 3 s) and is gone after it, the Farsi one right to left.
    void madeLessonShowsItsCaptions()
    {
        WMedia* talk = Content<WMedia>(QStringLiteral("Talk"));
        QVERIFY(talk);
        QCOMPARE(talk->captions.size(), 3);
        const QMap<QString, QString> words {
            {QStringLiteral("en"), QStringLiteral("Understanding it")},
            {QString(), QStringLiteral("Remembering it")},
            {QStringLiteral("fa"), FarsiLine}};
        for (const CaptionTrack& track : talk->captions) {
            QFile file(track.PathIn(QDir(made)));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(track.file));
            const QByteArray bytes = file.readAll();
            QTextCodec::ConverterState state;
            const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(),
                                                                              bytes.size(), &state);
            QCOMPARE(state.invalidChars, 0);
            QVERIFY(text.startsWith(QLatin1String("WEBVTT")));
            QVERIFY2(text.contains(words.value(track.lang)),
                     qPrintable(track.lang + QLatin1String(": ") + text));
        }

        // The lesson still plays from the case before (a press on a playing lesson pauses it).
        if (!win->playing)
            win->Start(talk, 0);
        QTRY_VERIFY_WITH_TIMEOUT(win->playing && win->opened.captionState.size() == 3
                                     && !win->opened.captionState.contains(0),
                                 30000);
        for (int index = 0; index < talk->captions.size(); ++index) {
            const QString lang = talk->captions[index].lang;
            QCOMPARE(win->opened.captionState.value(index), 1); // `course add` kept its file
            win->CaptionsChoose({index}, false);
            win->Jump(0);
            QTRY_VERIFY_WITH_TIMEOUT(!win->area->captions->Image().IsNull(), 20000);
            const int at = win->area->foot->time->position;
            QVERIFY2(at >= 0 && at <= 3, qPrintable(QString::number(at)));
            const CaptionRenderer::Drawn caption = win->area->captions->Image();
            QTRY_VERIFY_WITH_TIMEOUT(CaptionPixels::OnScreen(win, caption) > 0.9, 5000);
            // Each line is a long word and a short one: the space between them lies on the side
            // the line ends.
            const double gap = CaptionPixels::GapAt(caption.image);
            QVERIFY2(lang == QLatin1String("fa") ? gap >= 0 && gap < 0.4 : gap > 0.6,
                     qPrintable(QStringLiteral("%1: the space at %2").arg(lang).arg(gap)));
            QTRY_VERIFY_WITH_TIMEOUT(win->area->foot->time->position >= 4, 20000);
            QVERIFY(win->area->captions->Image().IsNull());
            QVERIFY(CaptionPixels::OnScreen(win, caption) < 0.5);
        }
        win->CaptionsChoose({}, false);
    }

    // The Markdown page shows as a text page, its picture read from the course's folder.
    void madePageShows()
    {
        WText* page = Content<WText>(QStringLiteral("Reading notes"));
        QVERIFY(page);
        win->Start(page);
        MText* text = win->area->text;
        QTRY_VERIFY_WITH_TIMEOUT(text->isVisible(), 10000);
        QVERIFY(text->toPlainText().contains(QStringLiteral("The figure:")));
        QCOMPARE(text->images.size(), 1);
        const QImage figure = QImage::fromData(
            text->loadResource(QTextDocument::ImageResource,
                               QUrl(text->images[0].charFormat().toImageFormat().name()))
                .toByteArray());
        QVERIFY(!figure.isNull());
        QVERIFY2(qGreen(figure.pixel(10, 10)) > 100 && qRed(figure.pixel(10, 10)) < 40,
                 qPrintable(QColor(figure.pixel(10, 10)).name()));
    }
};

QUILLON_TEST_MAIN(MadeCourseTest)
#include "tst_made.moc"
