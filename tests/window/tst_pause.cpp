// A paused lesson stays paused until what paused it ends the pause, in the real window with the
// real engine: an audio lesson streamed from `quillon serve` on a free loopback port and played
// with sound into the PulseAudio server the suite starts. The note editor's pause and the
// learner's own outlast the window losing and regaining the focus ("Pause on Focus Lost"), and
// a run the engine starts again under a paused lesson (the server's file changed) stays paused.
#include "app/Startup.h"
#include "base/Configs.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "media/Player.h"
#include "player/MNote.h"
#include "support/EngineMedia.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class PauseTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    ServeProcess server;
    std::unique_ptr<TestCourse> course;
    int lessonSize = 0;

    // A window set to stream the lesson into an empty folder of the test's.
    void Prepare(Win& win, const QString& folder, WMedia** lesson)
    {
        win.contentPrefix = QStringLiteral("/%1/%2/%3/")
                                .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                                     QString::fromLatin1(course->cid.toHex()));
        win.decoder->downloader->hostTemplate = server.Base().toString() + QStringLiteral("/dl%1");
        *lesson = new WMedia(1, course->items.first().toObject(), nullptr, nullptr, QDir(folder));
        (*lesson)->setParent(win.side);
    }

    // The player has written no sound for a while (a paused player writes none).
    static bool Silent(Win& win)
    {
        const qint64 before = win.decoder->player->audioFrames;
        QTest::qWait(1500);
        return win.decoder->player->audioFrames == before;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        EngineMedia engine(data.filePath(QStringLiteral("media")));
        const QByteArray audio = engine.Lesson(QStringLiteral("a"));
        QVERIFY2(!audio.isEmpty(), qPrintable(engine.Errors()));
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        course = std::make_unique<TestCourse>(server.Root() + QStringLiteral("/c1"));
        const QByteArray id
            = course->AddLesson(QStringLiteral("Audio"), audio.size() - 184, 1, 0, 1, true);
        QVERIFY(course->Write());
        QFile served(course->folder + QLatin1Char('/') + TestCourse::LessonName(id));
        QVERIFY(served.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(served.write(audio), qint64(audio.size()));
        lessonSize = audio.size();
    }

    void init()
    {
        QSqlQuery().exec(QStringLiteral("DELETE FROM metas"));
        CONFS->pcont = false;
        QVERIFY(server.SetFaults(QJsonArray()));
    }

    // "Pause on Focus Lost": the focus's own pause ends with the focus; one of the note editor
    // or of the learner outlasts the focus going and coming back.
    void focusReturnResumesOnlyItsOwnPause()
    {
        QTemporaryDir local;
        CONFS->ppause = true;
        Win win;
        QWidget other; // where the focus goes
        other.resize(200, 100);
        WMedia* lesson = nullptr;
        Prepare(win, local.path(), &lesson);
        win.show();
        win.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win));
        const auto away = [&] {
            other.show();
            other.activateWindow();
            return QTest::qWaitForWindowActive(&other) && !win.isActiveWindow();
        };
        const auto back = [&] {
            win.activateWindow();
            return QTest::qWaitForWindowActive(&win);
        };
        win.Start(lesson);
        QTRY_VERIFY_WITH_TIMEOUT(win.playing && win.lastPosition >= 1, Timeout(30000));

        QVERIFY(away());
        QVERIFY(!win.playing);
        QVERIFY(back());
        QVERIFY(win.playing);

        QTest::keyClick(&win, Qt::Key_N);
        QVERIFY(win.noteEditor && win.noteEditor->isVisible());
        QVERIFY(!win.playing);
        QVERIFY(away());
        QVERIFY(back());
        QVERIFY2(!win.playing, "the focus's return played behind the open note editor");
        QVERIFY(Silent(win));
        QTest::keyClick(win.noteEditor->editor, Qt::Key_Escape);
        QVERIFY(win.playing); // the editor's own pause ends with it

        QTest::keyClick(&win, Qt::Key_Space);
        QVERIFY(!win.playing);
        QVERIFY(away());
        QVERIFY(back());
        QVERIFY2(!win.playing, "the focus's return played a lesson the learner paused");
        QVERIFY(Silent(win));
        CONFS->ppause = false;
    }

    // The lesson is paused while it waits for its file, and the server then has the file in
    // another form (a 500 from the content host): the engine starts the run again, which stays
    // paused until the learner plays it.
    void restartedRunKeepsThePause()
    {
        QTemporaryDir local;
        Win win;
        WMedia* lesson = nullptr;
        Prepare(win, local.path(), &lesson);
        // The runs started, counted on the window's thread (a queued connection, as the window's).
        int runs = 0;
        connect(win.decoder, &Decoder::Playing, &win,
                [&runs](int position, bool, quint64) { runs += position == -1; });
        const auto starts = [&runs] { return runs; };
        // The first answer ends early; the next ones are held back: the run waits for its file.
        QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"count", 1}, {"cut", 60000}},
                                             QJsonObject {{"skip", 1}, {"stall", 600000}}}));
        win.Start(lesson);
        QTRY_VERIFY_WITH_TIMEOUT(starts() == 1 && win.playing, Timeout(20000));
        QTRY_VERIFY_WITH_TIMEOUT(win.decoder->downloader->written >= 60000, Timeout(20000));
        win.PlayToggle(); // the learner's pause
        QVERIFY(!win.playing);

        QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"count", 1}, {"status", 500}}}));
        QTRY_VERIFY_WITH_TIMEOUT(starts() == 2, Timeout(30000));
        QTRY_VERIFY_WITH_TIMEOUT(win.decoder->downloader->written >= lessonSize, Timeout(30000));
        QVERIFY2(!win.playing, "the run started again played a paused lesson");
        QVERIFY(!win.decoder->player->playing);
        QVERIFY(Silent(win));

        win.PlayToggle();
        QVERIFY(win.playing);
        QTRY_VERIFY_WITH_TIMEOUT(win.lastPosition >= 2, Timeout(20000));
    }
};

QTEST_MAIN(PauseTest)
#include "tst_pause.moc"
