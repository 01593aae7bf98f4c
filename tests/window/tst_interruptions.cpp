// The window when the learner does things in an unplanned order: a course reopened while its
// old rows are still referenced, a lesson started while another loads, an exam left while its
// online check is on its way, a course picture or an update answer arriving late. Everything
// runs against the real `quillon serve` at the player's built-in server address, with real
// packed lessons played by the real engine into a PulseAudio server of the test's own (one
// case kills and restarts it, which must not disturb the tests running beside this one). The
// sanitizer run (scripts/sanitize address) runs this test too, where a read of a deleted row
// is a report and not a silent survival.
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Globals.h"
#include "exams/BLoad.h"
#include "exams/MExam.h"
#include "library/SCourse.h"
#include "library/WExam.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Player.h"
#include "player/MError.h"
#include "player/MImage.h"
#include "player/MLoad.h"
#include "player/WLogo.h"
#include "support/EngineMedia.h"
#include "support/ServeProcess.h"
#include "support/Skip.h"
#include "support/SoundServer.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "widgets/WDialog.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

int StoredPosition(const QByteArray& id)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
    query.addBindValue(id);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

void StorePosition(const QByteArray& id, int seconds)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("REPLACE INTO metas (id, key, num) VALUES (?, 0, ?)"));
    query.addBindValue(id);
    query.addBindValue(seconds);
    QVERIFY(query.exec());
}

// The content ids named by the queued viewing reports (kind 110) and exam results (111).
QList<QByteArray> Uploaded(char kind)
{
    QList<QByteArray> ids;
    QSqlQuery query(QStringLiteral("SELECT body FROM uploads ORDER BY id"));
    while (query.next()) {
        const QByteArray body = query.value(0).toByteArray();
        if (body.size() >= 38 && body[0] == kind)
            ids << body.mid(26, 12);
    }
    return ids;
}

int Dialogs(QWidget* win)
{
    int open = 0;
    for (WDialog* dialog : win->findChildren<WDialog*>())
        open += dialog->isVisible();
    return open;
}

} // namespace

class InterruptionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    ServeProcess server;
    SoundServer sound;
    std::unique_ptr<TestCourse> course, other;
    QByteArray first, second, third, gated, exam; // content ids of `course`
    Win* win = nullptr;

    // A course folder in the server's root and its row in the player's library.
    std::unique_ptr<TestCourse> MakeCourse(int serial, const QByteArray& video)
    {
        auto made = std::make_unique<TestCourse>(server.Root() + QStringLiteral("/c%1").arg(serial),
                                                 serial);
        made->info.insert(QStringLiteral("name"), QStringLiteral("Course %1").arg(serial));
        made->info.insert(QStringLiteral("img"), QStringLiteral("cover%1.png").arg(serial));
        made->AddImage(QStringLiteral("cover%1.png").arg(serial),
                       QByteArray("picture ") + QByteArray::number(serial));
        const int size = video.size() - 184;
        auto lesson = [&](const QString& name) {
            const QByteArray id = made->AddLesson(name, size);
            // Chapters, so that the footer holds a list of the lesson's.
            QJsonObject item = made->items.last().toObject();
            item.insert(QStringLiteral("items"),
                        QJsonArray {QJsonObject {{"name", "Opening"}, {"time", 0}},
                                    QJsonObject {{"name", "Later"}, {"time", 4000}}});
            made->items[made->items.size() - 1] = item;
            return id;
        };
        first = lesson(QStringLiteral("First"));
        second = lesson(QStringLiteral("Second"));
        third = lesson(QStringLiteral("Third"));
        exam = made->AddExam(QStringLiteral("Gate"), 3, 60, 0, true, true);
        gated = made->AddLesson(QStringLiteral("Behind the gate"), 4000);
        if (!made->Write())
            return nullptr;
        for (const QByteArray& id : {first, second, third}) {
            QFile served(made->folder + QLatin1Char('/') + TestCourse::LessonName(id));
            if (!served.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || served.write(video) != video.size())
                return nullptr;
        }
        QSqlQuery q;
        q.prepare(
            QStringLiteral("INSERT OR REPLACE INTO licenses (lid, user, info) VALUES (?, ?, ?)"));
        q.addBindValue(made->lid);
        q.addBindValue(QByteArray("{\"confs\":0}"));
        q.addBindValue(QStringLiteral("{}"));
        q.exec();
        q.prepare(
            QStringLiteral("INSERT OR REPLACE INTO courses (lid, cid, path) VALUES (?, ?, ?)"));
        q.addBindValue(made->lid);
        q.addBindValue(made->cid);
        q.addBindValue(data.filePath(QStringLiteral("library/%1").arg(serial)));
        return q.exec() ? std::move(made) : nullptr;
    }

    bool Open(const TestCourse& which)
    {
        win->Course(which.lid, which.cid);
        const bool opened = QTest::qWaitFor(
            [&] {
                return win->courseOpen && win->side->isEnabled() && win->side->course->isVisible();
            },
            Timeout(20000));
        if (!opened)
            qWarning() << "course not opened: open" << win->courseOpen << "enabled"
                       << win->side->isEnabled() << "page" << win->side->course->isVisible()
                       << "error" << win->area->error->isVisible()
                       << win->area->error->message->text() << "server" << server.Running()
                       << QJsonDocument(server.Log()).toJson(QJsonDocument::Compact);
        return opened;
    }

    // Back to the courses list, as the course page's back button does, and the old page's
    // rows really deleted.
    void Back()
    {
        win->side->course->Back();
        QTRY_VERIFY(!win->courseOpen);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template<typename T = WContent> T* Row(const QByteArray& id) const
    {
        for (T* row : win->side->course->findChildren<T*>())
            if (row->id == id)
                return row;
        return nullptr;
    }

    // Starts a lesson and waits until it plays at `seconds` or later.
    bool PlayTo(const QByteArray& id, int seconds)
    {
        win->Start(Row(id));
        return QTest::qWaitFor([&] { return win->playing && win->lastPosition >= seconds; },
                               Timeout(30000));
    }

    // The server has answered a request to this path (its log keeps every answer).
    bool Answered(const QString& path)
    {
        for (const QJsonValue& entry : server.Log())
            if (entry.toObject().value(QLatin1String("path")).toString() == path)
                return true;
        return false;
    }

    // The server has answered the request for a course picture.
    bool PictureAnswered(const QString& name) { return Answered(QStringLiteral("/img/") + name); }

    // Holds back the answer to the first request whose path contains `path` by `stall` ms, and
    // runs `reach`, which brings the window to where the answer must find it. When the answer
    // (`answered` tells) came before `reach` was done, as on a loaded machine, `undo` runs and
    // the round is tried again with a stall twice as long: the answer always comes late, and a
    // fast machine waits no longer than the first stall. Returns the stall of the round that
    // met the window in time, or 0 when none did (or `reach` failed).
    int Late(const QString& path, int stall, const std::function<bool()>& reach,
             const std::function<bool()>& answered, const std::function<void()>& undo)
    {
        for (; stall <= Timeout(64000); stall *= 2) {
            if (!server.ClearLog()
                || !server.SetFaults(
                    {QJsonObject {{"path", path}, {"count", 1}, {"stall", stall}}}))
                return 0;
            if (!reach())
                return 0;
            if (!answered())
                return stall;
            qInfo("the answer to %s came before the window was ready (stall %d ms); again with "
                  "a longer stall",
                  qPrintable(path), stall);
            undo();
        }
        return 0;
    }

    // The server stops answering: lessons not on disk stay loading.
    void Offline() { server.Stop(); }
    bool Online() { return server.StartOnPort(QUrl(API).port(), server.Root()); }

private slots:
    void initTestCase()
    {
        QVERIFY2(sound.Start(), qPrintable(sound.Errors()));
        sound.Use(); // before the first audio call of this process
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        CONFS->pratea = true;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        EngineMedia media(data.filePath(QStringLiteral("media")));
        const QByteArray video = media.Lesson(QStringLiteral("av"));
        QVERIFY2(video.size() > 1048576, qPrintable(media.Errors()));
        // The player's build points its servers at the default port.
        if (!Online()) {
            if (server.PortTaken())
                QUILLON_SKIP(Precondition::ServerPort,
                             "another program listens on the application server's port");
            QFAIL(qPrintable(server.Errors()));
        }
        other = MakeCourse(2, video); // ids of the last course made stay in the members
        course = MakeCourse(1, video);
        QVERIFY(course && other);
    }

    void init()
    {
        QVERIFY(server.Running() || Online());
        QVERIFY(server.SetFaults({}));
        QVERIFY(server.Settings({{"versions", "33-33"}}));
        QSqlQuery().exec(QStringLiteral("DELETE FROM metas"));
        QSqlQuery().exec(QStringLiteral("DELETE FROM uploads"));
        // Lessons stream anew in every test.
        for (const QString& folder : {data.filePath(QStringLiteral("library/1")),
                                      data.filePath(QStringLiteral("library/2"))})
            for (const QString& file :
                 QDir(folder).entryList({QStringLiteral("*.zarn")}, QDir::Files))
                QFile::remove(folder + QLatin1Char('/') + file);
        QVERIFY(server.ClearLog()); // the log holds this test's requests only
        win = new Win;
    }

    void cleanup()
    {
        delete win; // stops a lesson that plays, as the close handling does
        win = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A lesson plays (its chapters in the footer); the course is reopened, which deletes its
    // rows; then, offline, a lesson that never starts is left for another. The stop of the one
    // that never started must not read the deleted lesson's chapters, and Retry or Redownload
    // must not reach the deleted row.
    void reopenedCourseLeavesNothingPointingIntoOldRows()
    {
        QVERIFY(Open(*course));
        QVERIFY(PlayTo(first, 1));
        Back();
        QVERIFY(Open(*course));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!win->media, "the window still holds the deleted lesson for Retry and Redownload");
        Offline();
        win->Start(Row(second));
        QTest::qWait(200);
        win->Start(Row(third)); // the stop of the loading lesson shows position 0 in the footer
        QTest::qWait(200);
        win->area->error->retry->click(); // nothing failed: nothing to retry, nothing read
        Back();
        QVERIFY(!win->current);
    }

    // A lesson behind a gating exam that is not passed is refused; the course is reopened;
    // the gate of the refused start is a deleted row, which must not block every later start.
    void refusedStartLeavesNoGateBehind()
    {
        QVERIFY(Open(*course));
        win->Start(Row(gated));
        QVERIFY(!win->area->error->isHidden()); // "App Exam." with Go to Exam
        QVERIFY(!win->current);
        Back();
        QVERIFY(Open(*course));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!win->next, "the window still holds the deleted gate");
        win->Start(Row(first));
        QCOMPARE(Dialogs(win), 0); // no "Exam Active."
        QVERIFY(win->current);
        QCOMPARE(win->current->id, first);
    }

    // Leaving a lesson before its first played second (another lesson clicked, the course
    // closed) keeps the position where the learner left it.
    void stopBeforeTheFirstSecondKeepsTheResumePoint()
    {
        QVERIFY(Open(*course));
        StorePosition(first, 8);
        StorePosition(second, 6);
        Offline(); // neither lesson gets past loading
        win->Start(Row(first));
        QTest::qWait(300);
        win->Start(Row(second)); // leaves the first while it loads
        QTest::qWait(300);
        QCOMPARE(StoredPosition(first), 8);
        Back(); // leaves the second while it loads
        QCOMPARE(StoredPosition(second), 6);
        QVERIFY(Uploaded(110).isEmpty());
    }

    // The first lesson plays on while the interface thread is busy, so its position signals
    // wait in the queue; the second lesson is started before they are delivered. They belong
    // to the stopped run: the second lesson's resume row and viewing report get none of them.
    void lateSignalsOfAStoppedRunAreDropped()
    {
        QVERIFY(Open(*course));
        QVERIFY(PlayTo(first, 1));
        Offline(); // the second lesson stays loading
        QThread::msleep(6000); // the first run goes on and queues its positions
        const int stoppedAt = win->lastPosition;
        win->Start(Row(second));
        QTest::qWait(1000); // the queued signals arrive
        QCOMPARE(StoredPosition(first), stoppedAt);
        win->Start(Row(third)); // leaves the second before it played a second
        QCOMPARE(StoredPosition(second), -1);
        QVERIFY(!Uploaded(110).contains(second));
    }

    void examCheckAnsweredAfterLeaving_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("another content opened") << false;
        QTest::newRow("course reopened") << true;
    }

    // The online exam's permission check is slow; the learner leaves the exam before it
    // answers. The answer belongs to nobody: no hidden attempt starts, times out and uploads a
    // failed result, and the exam does not lock the window afterwards.
    void examCheckAnsweredAfterLeaving()
    {
        QFETCH(bool, reopen);
        QVERIFY(Open(*course));
        // The stall must meet the exam check: the window's earlier requests to the application
        // server (the update check of its start, the course request) are answered first.
        QTRY_VERIFY_WITH_TIMEOUT(
            Answered(QStringLiteral("/player/")) && Answered(QStringLiteral("/")), Timeout(10000));
        QTest::qWait(200);
        QVERIFY(server.SetFaults({QJsonObject {{"host", "api"}, {"count", 1}, {"stall", 2500}}}));
        win->Start(Row(exam));
        MExam* panel = win->area->exam;
        QTRY_VERIFY(panel->start && panel->start->isVisible());
        emit panel->start->Clicked(); // Start Exam: the check goes out
        QTest::qWait(300);
        if (reopen) {
            Back();
            QVERIFY(Open(*course));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            win->Start(Row(first));
        }
        QTest::qWait(3500); // the answer arrives
        auto* shown = Row<WExam>(exam);
        QVERIFY(shown);
        QVERIFY(!shown->running);
        QVERIFY(panel->isHidden());
        QCOMPARE(Dialogs(win), 0);
        // Back to the exam: ready for an attempt, and nothing blocks leaving it again.
        win->Start(shown);
        QVERIFY(!shown->running);
        QTRY_VERIFY(panel->start && panel->start->isVisible() && !panel->start->busy);
        win->Start(Row(first));
        QCOMPARE(Dialogs(win), 0);
        QCOMPARE(win->current->id, first);
        QVERIFY(Uploaded(111).isEmpty());
    }

    // The course picture answers slowly. A lesson started before it stays on its surface, and
    // the late picture neither covers it nor takes the surface away; a picture of a course
    // that was closed in the meantime is not shown for the next one.
    void lateCoursePictureLeavesPlaybackAndTheNextCourseAlone()
    {
        const QString cover = data.filePath(QStringLiteral("library/1/data/cover1.png"));
        const QString picture = QStringLiteral("cover1.png");
        // The lesson waits paused for the picture, as the 12-second lesson could end first.
        const int stall = Late(
            QStringLiteral("img/"), Timeout(5000),
            [&] {
                QFile::remove(cover);
                if (!Open(*course) || !PlayTo(first, 1))
                    return false;
                win->PlayToggle();
                return !win->playing;
            },
            [&] { return PictureAnswered(picture); }, [&] { Back(); });
        QVERIFY2(stall > 0, "the course picture never came after the lesson played");
        QVERIFY(win->area->courseImage.isEmpty()); // not yet the window's
        QTRY_VERIFY_WITH_TIMEOUT(PictureAnswered(picture), stall + Timeout(10000));
        // The window took the answer: the picture is on disk and the course's now.
        QTRY_COMPARE(win->area->courseImage, picture);
        QVERIFY(QFile::exists(cover));
        QVERIFY(win->current && win->current->id == first);
        QVERIFY(win->area->surfaceWidget && win->area->surfaceWidget->isVisible());
        QVERIFY(win->area->picture->isHidden());
        QVERIFY(win->area->loading->isHidden());
        Back();

        // The first course is closed and the second one opened before its picture comes.
        QVERIFY(Late(
            QStringLiteral("img/cover1"), Timeout(3000),
            [&] {
                QFile::remove(cover);
                if (!Open(*course))
                    return false;
                Back();
                return Open(*other) && QTest::qWaitFor([&] {
                           return win->area->courseImage == QStringLiteral("cover2.png");
                       });
            },
            [&] { return PictureAnswered(picture); }, [&] { Back(); }));
        QTRY_VERIFY_WITH_TIMEOUT(PictureAnswered(picture), Timeout(70000));
        // The window took the answer (it keeps the file for the next opening of its course).
        QTRY_VERIFY(QFile::exists(cover));
        QCOMPARE(win->area->courseImage, QStringLiteral("cover2.png"));
    }

    // A newer build is announced. The notice is drawn above the logo screen, where its
    // download button takes the click; announced while a lesson plays, it waits until the
    // learner leaves the lesson, and the lesson keeps its picture meanwhile.
    void updateNoticeIsOnTopAndWaitsForPlayback()
    {
        delete win;
        win = nullptr;
        QVERIFY(server.Settings({{"versions", "30-34"}}));
        win = new Win;
        QTRY_VERIFY(!win->area->error->isHidden());
        QWidget* button = win->area->error->help;
        QVERIFY(button && button->isVisible());
        QWidget* top = win->area->childAt(button->mapTo(win->area, button->rect().center()));
        QVERIFY2(top == button || button->isAncestorOf(top), "the notice lies under another layer");

        // The start's update check answers once the course is open and the lesson plays, so
        // that the answer meets the open lesson and not the course page; the lesson waits
        // paused, as the 12-second lesson would end before the answer.
        const int stall = Late(
            QStringLiteral("player/"), Timeout(8000),
            [&] {
                delete win;
                win = new Win;
                if (!Open(*course) || !PlayTo(first, 1))
                    return false;
                win->PlayToggle();
                return !win->playing;
            },
            [&] { return Answered(QStringLiteral("/player/")); }, [] {});
        QVERIFY2(stall > 0, "the update check never answered after the lesson played");
        QCOMPARE(win->notice, 0);
        QTRY_VERIFY_WITH_TIMEOUT(Answered(QStringLiteral("/player/")), stall + Timeout(10000));
        // The answer reaches the window while the lesson is open: the notice waits.
        QTRY_COMPARE(win->notice, 1);
        QVERIFY(win->area->error->isHidden());
        QVERIFY(win->area->surfaceWidget && win->area->surfaceWidget->isVisible());
        QVERIFY(win->current && win->current->id == first);
        win->PlayToggle();
        QTRY_VERIFY(win->playing);
        QVERIFY(win->area->error->isHidden());
        Back();
        QTRY_VERIFY(!win->area->error->isHidden());
    }

    // The sound server dies under a playing lesson (a desktop restarting its sound service).
    // The lesson waits with the loading ring and its notice instead of freezing silently, and
    // goes on from the same place when the server is back; the resume point and the viewing
    // report follow what was really played. A server that stays away ends the lesson with the
    // audio error, and the position is kept.
    void soundServerGoneAndBack()
    {
        QVERIFY(Open(*course));
        QVERIFY(PlayTo(first, 2));
        sound.Kill();
        MLoad* loading = win->area->loading;
        QTRY_VERIFY_WITH_TIMEOUT(loading->isVisible() && loading->label->isVisible(),
                                 Timeout(5000));
        QVERIFY2(loading->label->text().contains(QStringLiteral("Sound")),
                 qPrintable(loading->label->text()));
        QTest::qWait(500); // the player's queue and the sound buffered before the kill run out
        const int heldAt = win->lastPosition;
        QTest::qWait(2000);
        QCOMPARE(win->lastPosition, heldAt); // the clock waits with the sound
        QVERIFY(win->playing);
        QVERIFY(sound.Start());
        QTRY_VERIFY_WITH_TIMEOUT(!loading->isVisible() && win->lastPosition >= heldAt + 4,
                                 Timeout(12000));
        QVERIFY(win->area->error->isHidden());
        const int before = win->lastPosition;
        Back();
        QVERIFY(qAbs(StoredPosition(first) - before) <= 1);
        // The viewing report, queued or already taken by the server.
        const auto reported = [&] {
            for (const QJsonValue& upload : server.Uploads())
                if (upload.toObject().value(QLatin1String("kind")).toInt() == 110
                    && upload.toObject().value(QLatin1String("item")).toString()
                        == QString::fromLatin1(first.toHex()))
                    return true;
            return Uploaded(110).contains(first);
        };
        QTRY_VERIFY_WITH_TIMEOUT(reported(), Timeout(10000));

        QVERIFY(Open(*course));
        win->decoder->player->reopenLimit = 1500;
        QVERIFY(PlayTo(second, 2));
        sound.Kill();
        QTRY_VERIFY_WITH_TIMEOUT(!win->area->error->isHidden(), Timeout(10000));
        QVERIFY(!win->current); // the lesson ended
        const int stored = StoredPosition(second);
        QVERIFY2(stored >= 2, qPrintable(QString::number(stored)));
        win->decoder->player->reopenLimit = 30000;
        QVERIFY(sound.Start());
    }

    // The output chosen in the settings goes away while a lesson plays (a headset unplugged):
    // the lesson goes on on the default output and says so once in the player area; the
    // settings keep the device's name for when it is back.
    void chosenOutputUnplugged()
    {
        const QString before = CONFS->adevice;
        CONFS->adevice = QStringLiteral("second"); // as the settings page stores it
        QVERIFY(Open(*course));
        QVERIFY(PlayTo(first, 2));
        QCOMPARE(sound.StreamOutputs(), QStringList {"second"});
        QVERIFY(sound.UnloadSecond());
        QLabel* flash = win->area->flash;
        QTRY_VERIFY_WITH_TIMEOUT(flash->isVisible(), Timeout(5000));
        QVERIFY(!flash->text().isEmpty());
        const int at = win->lastPosition;
        QTRY_VERIFY_WITH_TIMEOUT(win->lastPosition >= at + 2, Timeout(10000));
        QCOMPARE(sound.StreamOutputs(), QStringList {"null"});
        QVERIFY(win->area->error->isHidden());
        QCOMPARE(CONFS->adevice, QStringLiteral("second"));
        Back();
        QVERIFY(sound.LoadSecond());
        CONFS->adevice = before;
    }
};

QUILLON_TEST_MAIN(InterruptionsTest)
#include "tst_interruptions.moc"
