// The download list against the real course server (`quillon serve`) over loopback: resuming,
// the request sequence, the server's answers, the list's operations, the hand-over to playback
// and the byte check of every finished file. The schedule's window edges and jumps of the
// wall clock run on a set clock.
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Database.h"
#include "downloads/SDownloader.h"
#include "downloads/SDownloads.h"
#include "downloads/WDownload.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "media/Media.h"
#include "media/Player.h"
#include "media/ThreadOrder.h"
#include "support/Files.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"
#include "widgets/BButton.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

constexpr int Slow = 30000; // ms: the longest a transfer of a test may take

int QueuedRows()
{
    QSqlQuery query;
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM downloads")) && query.next()
        ? query.value(0).toInt()
        : -1;
}

// The content requests of the log, in order.
QJsonArray ContentRequests(ServeProcess& server)
{
    QJsonArray requests;
    for (const QJsonValue& entry : server.Log()) {
        if (entry[QLatin1String("path")].toString().startsWith(QLatin1String("/dl")))
            requests.append(entry);
    }
    return requests;
}

} // namespace

class TestDownloads : public QObject
{
    Q_OBJECT

private:
    // One database, a course on the server and its local folder, and the page.
    QTemporaryDir dir;
    ServeProcess server;
    std::unique_ptr<TestCourse> course;
    std::unique_ptr<SDownloads> page;

    QString Local() const { return dir.filePath(QStringLiteral("local")); }
    QString LocalFile(const QByteArray& mid) const
    {
        return QDir(Local()).filePath(TestCourse::LessonName(mid));
    }
    int Queue(const QByteArray& mid, int size, const QString& name)
    {
        QSqlQuery query;
        query.prepare(QStringLiteral(
            "INSERT INTO downloads (lid, cid, mid, low, size, name) VALUES (?, ?, ?, ?, ?, ?)"));
        query.addBindValue(course->lid);
        query.addBindValue(course->cid);
        query.addBindValue(mid);
        query.addBindValue(0);
        query.addBindValue(size);
        query.addBindValue(name);
        return query.exec() ? query.lastInsertId().toInt() : -1;
    }
    // Builds the page over the queued rows, pointed at the test server, with a clock at noon.
    SDownloads* Open()
    {
        page = std::make_unique<SDownloads>();
        page->contentHost = QStringLiteral("127.0.0.1:") + QString::number(server.Port())
            + QStringLiteral("/dl%1");
        page->worker->retrySteps = 2;
        page->clock = [] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0)); };
        return page.get();
    }

    // Open, and each row's start recorded in `started` (a row announces its start, so that its
    // lesson's caption files come with it), checked to be of the test's course.
    void OpenRecordingStarts(QList<QByteArray>* started)
    {
        Open()->starting = [this, started](const QByteArray& rowLid, const QByteArray& rowCid,
                                           const QByteArray& mid) {
            QCOMPARE(rowLid, course->lid);
            QCOMPARE(rowCid, course->cid);
            started->append(mid);
        };
    }
    WDownload* Row(int index) { return page->Rows().value(index); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(server.Start(dir.filePath(QStringLiteral("served"))), qPrintable(server.Errors()));
    }

    void init()
    {
        QDir(Local()).removeRecursively();
        QDir(dir.filePath(QStringLiteral("served"))).removeRecursively();
        QVERIFY(QDir().mkpath(Local()));
        QFile::remove(dir.filePath(QStringLiteral("zr5.db")));
        QVERIFY(Startup::OpenDatabase(dir.filePath(QStringLiteral("zr5.db"))));
        course = std::make_unique<TestCourse>(dir.filePath(QStringLiteral("served/c1")));
        QSqlQuery query;
        query.prepare(
            QStringLiteral("INSERT INTO courses (lid, cid, info, path) VALUES (?, ?, ?, ?)"));
        query.addBindValue(course->lid);
        query.addBindValue(course->cid);
        query.addBindValue(QJsonDocument(QJsonObject {{QStringLiteral("access"), course->access}})
                               .toJson(QJsonDocument::Compact));
        query.addBindValue(Local());
        QVERIFY(query.exec());
        QVERIFY(server.SetFaults({}));
        QVERIFY(server.ClearLog());
    }

    void cleanup()
    {
        page.reset();
        Database::Close();
    }

    void completeFileLeavesWithoutRequest()
    {
        const QByteArray id = course->AddLesson(QStringLiteral("One"), 5000);
        QVERIFY(course->Write());
        QVERIFY(WriteFile(LocalFile(id), course->Lesson(id)));
        Queue(id, 5000, QStringLiteral("One"));
        Open()->Set(0, 24);
        QTRY_COMPARE(QueuedRows(), 0);
        QVERIFY(Row(0) == nullptr);
        QVERIFY(page->emptyLabel->isVisibleTo(page.get()));
        QCOMPARE(ContentRequests(server).size(), 0);
    }

    void partialFileResumesFromItsEnd()
    {
        const QByteArray id = course->AddLesson(QStringLiteral("One"), 5000);
        QVERIFY(course->Write());
        QVERIFY(WriteFile(LocalFile(id), course->Lesson(id).left(1000)));
        // Hold the answer back so that the first report can be seen.
        QVERIFY(server.SetFaults({QJsonObject {{"stall", 1500}, {"stallAt", 0}}}));
        Queue(id, 5000, QStringLiteral("One"));
        Open()->Set(0, 24);
        WDownload* row = Row(0);
        QTRY_COMPARE(row->status->text(), QStringLiteral("19%")); // 1000 of 184 + 5000
        // What a screen reader says of the row: its name, then the percentage.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(row);
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("One"));
        QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral("19%"));
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 0, Slow);
        QVERIFY(row->isHidden());
        const QJsonArray requests = ContentRequests(server);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0][QLatin1String("query")].toString(),
                 QStringLiteral("r=0&f=3&v=33&bytes=1000"));
        QVERIFY(requests[0][QLatin1String("path")].toString().startsWith(QLatin1String("/dl0/")));
        QCOMPARE(ReadFile(LocalFile(id)), course->Lesson(id));
    }

    void requestSequence_data()
    {
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("expected"); // "host query" of each logged request
        QTest::addColumn<bool>("partial");

        // A connection cut before the body on the first request: the next one is r=1 over
        // https (which the plain server cannot answer), then r=2 over http again.
        QTest::newRow("network failure alternates http and https")
            << QJsonArray {QJsonObject {{"host", 0}, {"count", 1}, {"cut", 0}}} << 1
            << QStringList {"0 r=0&f=3&v=33&bytes=0", "0 r=2&f=3&v=33&bytes=0"} << false;
        QTest::newRow("302 moves to host 2")
            << QJsonArray {QJsonObject {{"host", 0}, {"count", 1}, {"status", 302}}} << 3
            << QStringList {"0 r=0&f=3&v=33&bytes=0", "2 r=0&f=3&v=33&bytes=0"} << false;
        QTest::newRow("400 empties the file and starts over")
            << QJsonArray {QJsonObject {{"host", 0}, {"count", 1}, {"status", 400}}} << 1
            << QStringList {"0 r=0&f=3&v=33&bytes=1000", "0 r=0&f=0&v=33&bytes=0"} << true;
    }

    void requestSequence()
    {
        QFETCH(QJsonArray, faults);
        QFETCH(int, mask);
        QFETCH(QStringList, expected);
        QFETCH(bool, partial);
        const QByteArray id = course->AddLesson(QStringLiteral("One"), 5000, mask);
        QVERIFY(course->Write());
        if (partial)
            QVERIFY(WriteFile(LocalFile(id), course->Lesson(id).left(1000)));
        QVERIFY(server.SetFaults(faults));
        Queue(id, 5000, QStringLiteral("One"));
        Open()->Set(0, 24);
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 0, Slow);
        QStringList seen;
        for (const QJsonValue& request : ContentRequests(server)) {
            const QString path = request[QLatin1String("path")].toString();
            seen.append(path.mid(3, path.indexOf(QLatin1Char('/'), 1) - 3) + QLatin1Char(' ')
                        + request[QLatin1String("query")].toString());
        }
        QCOMPARE(seen, expected);
        QCOMPARE(ReadFile(LocalFile(id)), course->Lesson(id));
    }

    // The content server's own 581 is its failure, shown without the text of the list's
    // local "file of an unknown version" code.
    void serverStatusIsNotTakenForALocalCode()
    {
        const QByteArray one = course->AddLesson(QStringLiteral("One"), 5000);
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults(
            {QJsonObject {{"path", QString::fromLatin1(one.toHex())}, {"status", 581}}}));
        Queue(one, 5000, QStringLiteral("One"));
        Open()->Set(0, 24);
        WDownload* row = Row(0);
        QTRY_COMPARE_WITH_TIMEOUT(row->state, 581, Slow);
        QVERIFY(row->errorIcon && row->errorIcon->isVisibleTo(row));
        QVERIFY(row->errorIcon->toolTip().isEmpty());
    }

    // A server that ends its answers cleanly before the file is complete (204, no bytes) is
    // asked again only after the usual wait of a failed request, not as fast as it answers.
    void cleanShortAnswersWaitBeforeTheNextRequest()
    {
        const QByteArray one = course->AddLesson(QStringLiteral("One"), 5000);
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults({QJsonObject {{"host", 0}, {"status", 204}}}));
        Queue(one, 5000, QStringLiteral("One"));
        SDownloads* list = Open();
        list->worker->retrySteps = 10; // a wait of 1 s between attempts
        list->Set(0, 24);
        QTRY_VERIFY_WITH_TIMEOUT(ContentRequests(server).size() >= 1, Slow);
        QTest::qWait(2000);
        const int requests = ContentRequests(server).size();
        QVERIFY2(requests <= 4, qPrintable(QString::number(requests)));
        QVERIFY(QFileInfo(LocalFile(one)).size() == 0);
    }

    void statusFailsRowAndNextStarts()
    {
        const QByteArray one = course->AddLesson(QStringLiteral("One"), 5000);
        const QByteArray two = course->AddLesson(QStringLiteral("Two"), 3000);
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults(
            {QJsonObject {{"path", QString::fromLatin1(one.toHex())}, {"status", 404}}}));
        Queue(one, 5000, QStringLiteral("One"));
        Queue(two, 3000, QStringLiteral("Two"));
        QList<QByteArray> started;
        OpenRecordingStarts(&started);
        page->Set(0, 24);
        WDownload* first = Row(0);
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 1, Slow);
        QCOMPARE(first->state, 404);
        QVERIFY(first->errorIcon && first->errorIcon->isVisibleTo(first));
        QVERIFY(first->errorIcon->toolTip().isEmpty());
        QVERIFY(!page->resetButton->isHidden());
        QCOMPARE(ReadFile(LocalFile(two)), course->Lesson(two));

        // Every remaining row has failed: nothing starts until the errors are reset.
        server.ClearLog();
        page->Next();
        QTest::qWait(300);
        QCOMPARE(ContentRequests(server).size(), 0);
        QVERIFY(!page->worker->busy);
        QVERIFY(server.SetFaults({}));
        page->Reset();
        QVERIFY(page->resetButton->isHidden());
        QVERIFY(first->errorIcon->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 0, Slow);
        QCOMPARE(ReadFile(LocalFile(one)), course->Lesson(one));
    }

    void deletingFetchedRowStartsNext()
    {
        const QByteArray one = course->AddLesson(QStringLiteral("One"), 400000);
        const QByteArray two = course->AddLesson(QStringLiteral("Two"), 3000);
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults(
            {QJsonObject {{"path", QString::fromLatin1(one.toHex())}, {"rate", 20000}}}));
        Queue(one, 400000, QStringLiteral("One"));
        Queue(two, 3000, QStringLiteral("Two"));
        QList<QByteArray> started;
        OpenRecordingStarts(&started);
        page->Set(0, 24);
        WDownload* first = Row(0);
        QTRY_VERIFY(QFileInfo(LocalFile(one)).size() > 0);
        page->Delete(first);
        QVERIFY(first->isHidden());
        QCOMPARE(page->Rows().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 0, Slow);
        QCOMPARE(ReadFile(LocalFile(two)), course->Lesson(two));
        QCOMPARE(started, QList<QByteArray>({one, two}));
        QVERIFY(page->emptyLabel->isVisibleTo(page.get()));
        // The stopped file stays a prefix of the served file.
        const QByteArray partial = ReadFile(LocalFile(one));
        QVERIFY(partial.size() < course->Lesson(one).size());
        QVERIFY(course->Lesson(one).startsWith(partial));
    }

    void deletingWaitingRowKeepsTransfer()
    {
        const QByteArray one = course->AddLesson(QStringLiteral("One"), 3000);
        QVERIFY(course->Write());
        Queue(one, 3000, QStringLiteral("One"));
        Queue(course->AddLesson(QStringLiteral("Two"), 3000), 3000, QStringLiteral("Two"));
        QVERIFY(course->Write());
        Open();
        page->Delete(Row(1));
        QCOMPARE(QueuedRows(), 1);
        QVERIFY(page->emptyLabel->isHidden());
        page->Set(0, 24);
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 0, Slow);
        QCOMPARE(ReadFile(LocalFile(one)), course->Lesson(one));
    }

    void playbackTakesTheFileAndGivesItBack()
    {
        const QByteArray id = course->AddLesson(QStringLiteral("One"), 400000);
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults({QJsonObject {{"count", 1}, {"rate", 20000}}}));
        Queue(id, 400000, QStringLiteral("One"));
        Open()->Set(0, 24);
        QTRY_VERIFY(QFileInfo(LocalFile(id)).size() > 0);
        // The user pauses, then a lesson on that very file starts: the call returns only once
        // the worker has let the file go.
        page->pauseButton->click();
        QVERIFY(page->paused);
        page->Pause(true, id);
        QVERIFY(!page->worker->busy);
        const qint64 size = QFileInfo(LocalFile(id)).size();
        QTest::qWait(300);
        QCOMPARE(QFileInfo(LocalFile(id)).size(), size);
        QCOMPARE(QueuedRows(), 1);
        // Stopping the lesson resumes the queue although the user had paused it.
        page->Pause(false, QByteArray());
        QVERIFY(!page->paused);
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 0, Slow);
        QCOMPARE(ReadFile(LocalFile(id)), course->Lesson(id));
    }

    void stoppedLessonKeepsItsFileUntilItsRunEnds()
    {
        // A lesson whose file is in the list plays and fetches that file itself (slowly). The
        // learner stops it while the run's downloader is still at work (its thread busy with
        // something else for the moment): stopping does not wait for the run, so the list
        // resumes at once, but leaves that file alone until the run has ended; then it fetches
        // the file to the end.
        const QByteArray id = course->AddLesson(QStringLiteral("One"), 400000);
        QVERIFY(course->Write());
        Queue(id, 400000, QStringLiteral("One"));
        Decoder player;
        player.downloader->hostTemplate = server.Base().toString() + QStringLiteral("/dl%1");
        Open()->Follow(&player);
        page->Pause(true, id); // the lesson starts before the window opens: nothing is fetched
        page->Set(0, 24);
        QVERIFY(!page->worker->busy);
        QVERIFY(server.SetFaults({QJsonObject {{"count", 1}, {"rate", 10}}}));
        Media lesson;
        lesson.contentId = id;
        lesson.sizes[0] = 400000;
        lesson.hostMasks[0] = 1;
        RunSettings settings;
        settings.folder = Local();
        settings.prefix = QStringLiteral("/%1/%2/%3/")
                              .arg(QString::fromLatin1(course->lid.toHex()), course->access,
                                   QString::fromLatin1(course->cid.toHex()));
        player.Start(lesson, 0, settings);
        QTRY_VERIFY(player.downloader->running);
        std::atomic<bool> entered {false}, release {false};
        struct Release // also when a check fails: the player cannot end before
        {
            std::atomic<bool>& release;
            ~Release() { release = true; }
        } releaseAtEnd {release};
        {
            const ThreadOrder post; // a hand-off the ThreadSanitizer run can see
            QMetaObject::invokeMethod(
                player.downloader,
                [&entered, &release] {
                    entered = true;
                    while (!release)
                        QThread::msleep(5);
                },
                Qt::QueuedConnection);
        }
        QTRY_VERIFY(entered);

        // The window's stop: the run is cancelled without waiting, the list resumes.
        player.Cancel();
        player.player->Stop();
        page->Pause(false, QByteArray());
        QVERIFY(!page->paused);
        QCOMPARE(player.pending.load(), 1); // the run cannot end while its downloader works
        QVERIFY(player.downloader->running);
        QVERIFY(!page->worker->busy);
        QVERIFY(page->Held(Row(0)));

        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 0, Slow);
        QCOMPARE(player.pending.load(), 0);
        QVERIFY(page->held.isEmpty());
        QCOMPARE(ReadFile(LocalFile(id)), course->Lesson(id));
    }

    void rowsThatCannotBeFetchedFail_data()
    {
        QTest::addColumn<bool>("missingCourse");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("course not in the library")
            << true << int(SDownloads::MissingCourse) << WDownload::tr("Course Missing.");
        QTest::newRow("file of an unknown version")
            << false << int(SDownloads::UnknownVersion) << WDownload::tr("File Version.");
    }

    void rowsThatCannotBeFetchedFail()
    {
        QFETCH(bool, missingCourse);
        QFETCH(int, state);
        QFETCH(QString, toolTip);
        const QByteArray id = course->AddLesson(QStringLiteral("One"), 5000);
        const QByteArray two = course->AddLesson(QStringLiteral("Two"), 3000);
        QVERIFY(course->Write());
        const QByteArray foreign = QByteArray(1, char(9)) + QByteArray(600, 'x');
        if (missingCourse)
            QVERIFY(QSqlQuery().exec(QStringLiteral("UPDATE courses SET cid = x'00'")));
        else
            QVERIFY(WriteFile(LocalFile(id), foreign));
        Queue(id, 5000, QStringLiteral("One"));
        Queue(two, 3000, QStringLiteral("Two"));
        QList<QByteArray> started;
        OpenRecordingStarts(&started);
        page->Set(0, 24);
        WDownload* first = Row(0);
        if (missingCourse) {
            // Both rows belong to the vanished course.
            QTRY_COMPARE(Row(1)->state, state);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 1, Slow);
            QCOMPARE(ReadFile(LocalFile(id)), foreign); // left as it was
        }
        QCOMPARE(first->state, state);
        QCOMPARE(first->errorIcon->toolTip(), toolTip);
        QVERIFY(!page->resetButton->isHidden());
    }

    // Cut connections, a stall, a 500 and a full-file answer that ignores the offset: whatever
    // arrives, every finished file is the served file, byte for byte.
    void finishedFilesMatchTheServer()
    {
        struct Case
        {
            const char* name;
            int size;
            int have; // bytes already on disk
            QJsonObject fault;
        };
        const QList<Case> cases {
            {"cut", 200000, 0, QJsonObject {{"count", 2}, {"cut", 70001}}},
            {"cut resumed", 150000, 5000, QJsonObject {{"count", 1}, {"cut", 1}}},
            {"stall", 60000, 0, QJsonObject {{"count", 1}, {"stall", 1500}, {"stallAt", 30000}}},
            {"500", 40000, 1000, QJsonObject {{"count", 1}, {"status", 500}}},
            {"whole file for an offset", 80000, 20000, QJsonObject {{"count", 2}, {"whole", true}}},
            {"plain", 30000, 0, QJsonObject {}},
        };
        QJsonArray faults;
        QList<QByteArray> ids;
        for (const Case& c : cases) {
            const QByteArray id = course->AddLesson(QString::fromLatin1(c.name), c.size);
            ids.append(id);
            if (c.have > 0)
                QVERIFY(WriteFile(LocalFile(id), course->Lesson(id).left(c.have)));
            QJsonObject fault = c.fault;
            if (!fault.isEmpty()) {
                fault.insert(QStringLiteral("path"), QString::fromLatin1(id.toHex()));
                faults.append(fault);
            }
        }
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults(faults));
        for (int i = 0; i < cases.size(); ++i)
            Queue(ids[i], cases[i].size, QString::fromLatin1(cases[i].name));
        Open()->Set(0, 24);
        // The 500 fails its row; the others finish.
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 1, 3 * Slow);
        QCOMPARE(Row(0)->state, 500);
        page->Reset();
        QTRY_COMPARE_WITH_TIMEOUT(QueuedRows(), 0, Slow);
        for (int i = 0; i < cases.size(); ++i)
            QVERIFY2(ReadFile(LocalFile(ids[i])) == course->Lesson(ids[i]), cases[i].name);
        // The answers that ignored the offset were not written.
        int whole = 0;
        for (const QJsonValue& request : ContentRequests(server))
            whole += request[QLatin1String("path")].toString().contains(
                QString::fromLatin1(ids[4].toHex()));
        QVERIFY(whole >= 3);
    }

    void scheduleWindowEdges_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("till");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("inWindow");
        QTest::addColumn<QDateTime>("next"); // when the timer fires

        const QDate day(2026, 3, 10);
        QTest::newRow("22-24 at 23:59:59") << 22 << 24 << QDateTime(day, QTime(23, 59, 59)) << true
                                           << QDateTime(day.addDays(1), QTime(0, 0, 1));
        QTest::newRow("22-24 at 00:00:01") << 22 << 24 << QDateTime(day, QTime(0, 0, 1)) << false
                                           << QDateTime(day, QTime(22, 0, 1));
        QTest::newRow("0-1 at 00:30")
            << 0 << 1 << QDateTime(day, QTime(0, 30)) << true << QDateTime(day, QTime(1, 0, 1));
        QTest::newRow("0-1 at 01:00:01") << 0 << 1 << QDateTime(day, QTime(1, 0, 1)) << false
                                         << QDateTime(day.addDays(1), QTime(0, 0, 1));
        QTest::newRow("22-24 exactly at 22:00")
            << 22 << 24 << QDateTime(day, QTime(22, 0)) << false << QDateTime(day, QTime(22, 0, 1));
    }

    // A row whose course is gone shows whether the queue ran: Next marks it failed.
    void scheduleWindowEdges()
    {
        QFETCH(int, from);
        QFETCH(int, till);
        QFETCH(QDateTime, now);
        QFETCH(bool, inWindow);
        QFETCH(QDateTime, next);
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM courses")));
        Queue(QByteArray(12, 'm'), 100, QStringLiteral("Orphan"));
        Open();
        page->clock = [now] { return now; };
        page->Set(from, till);
        QCOMPARE(page->inWindow, inWindow);
        QVERIFY(page->timer.isActive());
        QCOMPARE(qint64(page->timer.interval()), now.msecsTo(next));
        QCOMPARE(Row(0)->state, inWindow ? int(SDownloads::MissingCourse) : 0);
        QVERIFY(page->offLabel->isHidden());
        QVERIFY(!page->pauseButton->isHidden());
    }

    void timerEdgeStopsTheQueue()
    {
        const QByteArray id = course->AddLesson(QStringLiteral("One"), 400000);
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults({QJsonObject {{"rate", 20000}}}));
        Queue(id, 400000, QStringLiteral("One"));
        Open();
        QDateTime now(QDate(2026, 3, 10), QTime(23, 59, 59));
        page->clock = [&now] { return now; };
        page->Set(22, 24);
        QTRY_VERIFY(QFileInfo(LocalFile(id)).size() > 0);
        QVERIFY(page->worker->busy);
        // The timer's run one second after midnight closes the window.
        now = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1));
        page->Schedule();
        QVERIFY(!page->inWindow);
        QTRY_VERIFY(!page->worker->busy);
        QCOMPARE(qint64(page->timer.interval()),
                 now.msecsTo(QDateTime(QDate(2026, 3, 11), QTime(22, 0, 1))));
        QCOMPARE(QueuedRows(), 1);
        QTRY_COMPARE(Row(0)->state, -1); // interrupted, eligible again
    }

    // The wall clock set forward past the window's end, back before its start, forward into
    // it and back out of it while the list fetches (a clock that otherwise runs with real
    // time): each jump plans the window again at the next clock check, so the queue stops
    // outside the window and runs inside it, and the edge timer aims at the next edge of the
    // new time. The edge timer alone, on the monotonic clock, would still aim at the old one.
    void clockJumpsReplanTheWindow()
    {
        const QByteArray id = course->AddLesson(QStringLiteral("One"), 400000);
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults({QJsonObject {{"rate", 20000}}}));
        Queue(id, 400000, QStringLiteral("One"));
        Open();
        const QDate day(2026, 3, 10);
        QDateTime base(day, QTime(22, 30));
        QElapsedTimer real;
        real.start();
        page->clock = [&base, &real] { return base.addMSecs(real.elapsed()); };
        page->clockCheck.setInterval(100);
        page->Set(22, 23);
        QVERIFY(page->clockCheck.isActive());
        const QString file = LocalFile(id);
        QTRY_VERIFY(QFileInfo(file).size() > 0);
        QVERIFY(page->worker->busy);
        // The edge timer was last planned (within the last second) for this edge.
        auto aimsAt = [this](const QDateTime& edge) {
            return qAbs(page->clock().msecsTo(edge) - page->timer.interval()) < 1000;
        };
        auto still = [&file] {
            const qint64 size = QFileInfo(file).size();
            QTest::qWait(500);
            return QFileInfo(file).size() == size;
        };
        struct Jump
        {
            QTime to;
            bool open;
            QDateTime edge; // where the edge timer must aim afterwards
        };
        const QList<Jump> jumps {
            {QTime(23, 30), false, QDateTime(day.addDays(1), QTime(22, 0, 1))}, // past the end
            {QTime(21, 0), false, QDateTime(day, QTime(22, 0, 1))}, // before the start
            {QTime(22, 10), true, QDateTime(day, QTime(23, 0, 1))}, // into the window
            {QTime(21, 50), false, QDateTime(day, QTime(22, 0, 1))}, // out again
        };
        for (const Jump& jump : jumps) {
            const QString name = jump.to.toString();
            base = QDateTime(day, jump.to).addMSecs(-real.elapsed());
            QTRY_VERIFY2(aimsAt(jump.edge), qPrintable(name));
            QCOMPARE(page->inWindow, jump.open);
            if (jump.open) {
                const qint64 size = QFileInfo(file).size();
                QTRY_VERIFY2(QFileInfo(file).size() > size, qPrintable(name));
                QVERIFY(page->worker->busy);
            } else {
                QTRY_VERIFY2(!page->worker->busy, qPrintable(name));
                QVERIFY2(still(), qPrintable(name));
                QCOMPARE(Row(0)->state, -1); // interrupted, eligible again
            }
        }
        QCOMPARE(QueuedRows(), 1);
        // Each start went on from the file's end: every request asked for the bytes after
        // what was on disk, as a first attempt.
        QTRY_COMPARE(ContentRequests(server).size(), 2);
        const QJsonArray requests = ContentRequests(server);
        QCOMPARE(requests[0][QLatin1String("query")].toString(),
                 QStringLiteral("r=0&f=3&v=33&bytes=0"));
        const QString second = requests[1][QLatin1String("query")].toString();
        QVERIFY2(second.startsWith(QLatin1String("r=0&"))
                     && !second.endsWith(QLatin1String("bytes=0")),
                 qPrintable(second));
        QVERIFY(course->Lesson(id).startsWith(ReadFile(file)));
    }

    void switchedOffShowsNoticeAndStops()
    {
        const QByteArray id = course->AddLesson(QStringLiteral("One"), 400000);
        QVERIFY(course->Write());
        QVERIFY(server.SetFaults({QJsonObject {{"rate", 20000}}}));
        Queue(id, 400000, QStringLiteral("One"));
        Open()->Set(0, 24);
        QTRY_VERIFY(page->worker->busy);
        page->Set(-1, 0);
        QVERIFY(!page->offLabel->isHidden());
        QVERIFY(page->pauseButton->isHidden());
        QVERIFY(!page->timer.isActive());
        QTRY_VERIFY(!page->worker->busy);
        QCOMPARE(QueuedRows(), 1);
    }
};

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
