// A course made from lecture files with `quillon course make` and added with `quillon course
// add`, in the real window under the real X server (Xvfb), sound into the PulseAudio null sink:
//   - a course the player never loaded (no stored document, no server) says so in the player
//     area instead of showing an empty page;
//   - the added course opens with all its contents while no server runs;
//   - once `quillon serve` serves the made folder as it is, its re-encoded lesson (MPEG-4 and
//     Opus in Matroska at the source) plays with its two chapters on the position slider, and
//     its Markdown page shows with its picture.
#include "exams/MText.h"
#include "library/SCourse.h"
#include "library/WMedia.h"
#include "library/WText.h"
#include "player/LTime.h"
#include "player/MError.h"
#include "player/WFoot.h"
#include "player/WSlider.h"
#include "support/EndToEnd.h"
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
#include <QUrl>
#include <QtTest>

namespace {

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

bool Ffmpeg(const QStringList& args)
{
    return Run(QStringLiteral("ffmpeg"),
               QStringList {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-v"),
                            QStringLiteral("error")}
                   + args);
}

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
                        QStringLiteral("-map"),
                        QStringLiteral("0"),
                        QStringLiteral("-map"),
                        QStringLiteral("1"),
                        QStringLiteral("-map_chapters"),
                        QStringLiteral("2"),
                        QStringLiteral("-c:v"),
                        QStringLiteral("mpeg4"),
                        QStringLiteral("-c:a"),
                        QStringLiteral("libopus"),
                        QStringLiteral("-shortest"),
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
