// The window's server housekeeping against the real `quillon serve` at the player's built-in
// application server address: the upload queue across restarts and refusals, the records as
// the server reads them, the update check's notices, and the online exam check.
#include "app/Startup.h"
#include "base/Globals.h"
#include "exams/BLoad.h"
#include "exams/MExam.h"
#include "exams/WQuestion.h"
#include "library/WExam.h"
#include "player/MError.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"
#include "window/UpdateReply.h"
#include "window/WMain.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDataStream>
#include <QLabel>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <memory>

namespace {

// A query that yields no row gives -1, so a failed count can't pass for an empty queue in the
// comparisons with 0.
int Rows()
{
    QSqlQuery query(QStringLiteral("SELECT count(*) FROM uploads"));
    return query.next() ? query.value(0).toInt() : -1;
}

// The bodies come back in id order, so index 0 is the record queued first, as the tests below
// assume.
QList<QByteArray> Bodies()
{
    QList<QByteArray> bodies;
    QSqlQuery query(QStringLiteral("SELECT body FROM uploads ORDER BY id"));
    while (query.next())
        bodies.append(query.value(0).toByteArray());
    return bodies;
}

// A viewing report's payload: the lesson, then (start, end) pairs in 5-second units.
QByteArray Report(const QByteArray& lesson, const QList<QPair<qint16, qint16>>& stretches)
{
    QByteArray payload;
    // QDataStream writes integers big-endian by default, so the pair (60, 64) becomes the bytes 00
    // 3c 00 40 and stands for seconds 300 to 320.
    QDataStream out(&payload, QIODevice::WriteOnly);
    // Raw writing keeps the id bare; streaming the byte array with << would put a four-byte length
    // in front of it.
    out.writeRawData(lesson.constData(), lesson.size());
    for (const auto& stretch : stretches)
        out << stretch.first << stretch.second;
    return payload;
}

// Path and method must both match exactly. The comparison's bool adds 1 or 0 to the sum.
int PostsOf(const QJsonArray& log, const QString& path, const QString& method)
{
    int posts = 0;
    for (const QJsonValue& entry : log)
        posts += entry[QLatin1String("path")].toString() == path
            && entry[QLatin1String("method")].toString() == method;
    return posts;
}

} // namespace

// The database, the course and the item ids are set up once and shared by the tests, while the
// server belongs to a single test run: a test that needs one calls Serve() itself, and cleanup()
// stops it. Window() comes after Serve() in those tests, because a starting window already sends
// its update check and whatever is queued.
class ServerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    // Holds the course folder and the record stores, and is the directory the server is started
    // on.
    QTemporaryDir root;
    // Kept as a member because installTranslator() doesn't take ownership; the notice texts are
    // compared in English.
    QTranslator english;
    ServeProcess server;
    std::unique_ptr<TestCourse> course;
    // Raw id bytes, as they appear in upload records. The course items and the server's JSON carry
    // the same ids as hex, hence the toHex() calls in the tests.
    QByteArray lesson, offlineExam, onlineExam;

    // Succeeds if the server starts and listens on the port named in API. Options in extra follow
    // the standard ones on the command line.
    bool Serve(const QStringList& extra = {})
    {
        // Each test function keeps its own store of received records.
        const QString port = QString::number(QUrl(API).port());
        // currentTestFunction() leaves out the data row's name, so the rows of one data-driven
        // test share a store.
        const QString store
            = root.filePath(QLatin1String(QTest::currentTestFunction()) + QStringLiteral(".db"));
        if (!server.Start(
                root.path(),
                QStringList {QStringLiteral("--port"), port, QStringLiteral("--db"), store}
                    + extra)) {
            qWarning() << server.Errors();
            return false;
        }
        // The windows talk to the address in API, so a server that came up on another port would
        // not be reached.
        return server.Port() == QUrl(API).port();
    }

    // A window as the program starts it, with the test course open.
    std::unique_ptr<Win> Window()
    {
        // The constructor already starts network traffic, but replies arrive through the event
        // loop. A caller can therefore still attach a spy or replace the clock after this function
        // returns.
        auto win = std::make_unique<Win>();
        // These two ids go into the header of each record the tests upload, right after the kind
        // and format bytes.
        win->lid = course->lid;
        win->cid = course->cid;
        win->user = course->user;
        return win;
    }

    // Finds a course item by its raw id, comparing in hex. An unknown id gives an empty object.
    QJsonObject Item(const QByteArray& id) const
    {
        for (const QJsonValue& item : course->items)
            if (item[QLatin1String("_id")].toString() == QString::fromLatin1(id.toHex()))
                return item.toObject();
        return {};
    }

    static void Clear()
    {
        // A QSqlQuery built from a statement runs it at once, so the temporaries are enough. The
        // licenses row from initTestCase() stays.
        QSqlQuery(QStringLiteral("DELETE FROM uploads"));
        QSqlQuery(QStringLiteral("DELETE FROM metas"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(english.load(QStringLiteral(":/qm/English")));
        QCoreApplication::installTranslator(&english);
        // The helpers above use the default database connection, so it has to be open before
        // init() runs Clear() for the first test.
        QVERIFY(Startup::OpenDatabase(data.filePath(QStringLiteral("zr5.db"))));
        // QSignalSpy can record the argument of finished() only if its type is registered.
        qRegisterMetaType<QNetworkReply*>();
        course = std::make_unique<TestCourse>(root.filePath(QStringLiteral("c1")));
        lesson = course->AddLesson(QStringLiteral("One"), 4000);
        offlineExam = course->AddExam(QStringLiteral("Offline"), 3, 50, 0);
        // Two questions and a retake wait of ten minutes; the online tests rely on both numbers.
        onlineExam = course->AddExam(QStringLiteral("Online"), 2, 100, 10, true, true);
        // The course is written after the last item is added, so that the server finds all of them
        // under root.
        QVERIFY(course->Write());
        QSqlQuery owner;
        owner.prepare(QStringLiteral("INSERT INTO licenses (lid, user) VALUES (?, ?)"));
        owner.addBindValue(course->lid);
        owner.addBindValue(QByteArray("{}"));
        QVERIFY(owner.exec());
    }

    // Qt Test calls this before each test function and again before each data row, so queued
    // records and stored waits don't leak from one to the next.
    void init() { Clear(); }

    // Runs after a failed test too, which frees the fixed port for the next Serve().
    void cleanup() { server.Stop(); }

    // With the server down every record stays queued; at the next start each is posted once
    // and only the accepted ones leave the queue. A refused record stays for the start after.
    void uploadQueueSurvivesRestarts()
    {
        const QByteArray first = Report(lesson, {{0, 8}});
        const QByteArray second = Report(lesson, {{0, 20}, {60, 64}});
        const QByteArray refused = Report(QByteArray(12, '\x7f'), {{0, 4}}); // no such lesson
        {
            // The block ends the window's life before the next one is built, which is what makes
            // this a restart.
            auto win = Window();
            QSignalSpy finished(&win->network, &QNetworkAccessManager::finished);
            win->Upload(-1, first, true); // stops at exit: queued only
            win->Upload(-1, second, true);
            win->Upload(-1, refused, false); // sent, but nobody answers
            // The rows are there as soon as Upload() returns, before any network answer.
            QCOMPARE(Rows(), 3);
            // Two replies, not four: the records passed with true send nothing now. Both requests
            // fail, and waiting for them makes the next check meaningful, since a failed post must
            // leave its row in place.
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000); // update check and the post
            QCOMPARE(Rows(), 3);
        }
        const QList<QByteArray> queued = Bodies();
        // 0x6e is 110, the record kind, and 2 is the format. The owner and course ids take the
        // next 24 bytes, so the payload starts at offset 26.
        QCOMPARE(queued[0].left(2), QByteArray("\x6e\x02"));
        QCOMPARE(queued[0].mid(2, 24), course->lid + course->cid);
        QCOMPARE(queued[0].mid(26), first);

        QVERIFY(Serve());
        {
            auto win = Window();
            QTRY_COMPARE_WITH_TIMEOUT(server.Uploads().size(), 2, 20000);
            // The refused record counts here as well: three posts reach the server though it
            // stores two. The row count drops to 1 once the answers have been handled.
            QTRY_COMPARE_WITH_TIMEOUT(
                PostsOf(server.Log(), QStringLiteral("/"), QStringLiteral("POST")), 3, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, 20000);
            QCOMPARE(Bodies().value(0).mid(26), refused);
        }
        // Posted all at once, so they may arrive in any order.
        QSet<QString> stored;
        // A set makes the comparison independent of arrival order; the size check above has
        // already ruled out a duplicate.
        for (const QJsonValue& record : server.Uploads())
            stored.insert(record[QLatin1String("body")].toString());
        QCOMPARE(stored,
                 (QSet<QString> {QString::fromLatin1(queued[0].toHex()),
                                 QString::fromLatin1(queued[1].toHex())}));

        // The next start posts only what is left, and the refusal keeps it again.
        QVERIFY(server.ClearLog());
        {
            auto win = Window();
            // The log was cleared, so the one post counted here comes from this window. A second
            // one would mean an accepted record was sent again.
            QTRY_COMPARE_WITH_TIMEOUT(
                PostsOf(server.Log(), QStringLiteral("/"), QStringLiteral("POST")), 1, 20000);
            // The server logs a post before the window has handled the answer. The pause gives a
            // wrongly deleted row time to disappear.
            QTest::qWait(200);
            QCOMPARE(Rows(), 1);
        }
        // Clearing the log leaves the stored records alone, and nothing was added to them.
        QCOMPARE(server.Uploads().size(), 2);
    }

    // A viewing report as the server reads it: kind 110, format 2, owner, course, lesson and
    // the stretches.
    void viewingReportReachesTheServer()
    {
        QVERIFY(Serve());
        auto win = Window();
        const QByteArray payload = Report(lesson, {{0, 8}, {60, 64}});
        win->Upload(-1, payload, false);
        // Upload() has queued the row before returning, so the count starts at 1 and reaches 0
        // when the server has accepted the record.
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 0, 20000);
        const QJsonArray stored = server.Uploads();
        QCOMPARE(stored.size(), 1);
        const QJsonObject record = stored[0].toObject();
        QCOMPARE(record[QLatin1String("kind")].toInt(), 110);
        QCOMPARE(record[QLatin1String("lid")].toString(), QString::fromLatin1(course->lid.toHex()));
        QCOMPARE(record[QLatin1String("cid")].toString(), QString::fromLatin1(course->cid.toHex()));
        QCOMPARE(record[QLatin1String("item")].toString(), QString::fromLatin1(lesson.toHex()));
        // The body is kept byte for byte: the two header bytes, both ids, then the payload
        // unchanged.
        QCOMPARE(
            record[QLatin1String("body")].toString(),
            QString::fromLatin1(
                QByteArray(QByteArray("\x6e\x02") + course->lid + course->cid + payload).toHex()));
    }

    void updateAnswers_data()
    {
        // A body reads "minimum-newest". The rows fit a build number of 33: a minimum above it
        // gives 550, otherwise a newest above it gives 1, and anything else gives 0. In "34-35"
        // both numbers are above 33 and 550 wins; in "33-34" the minimum equals the build, which
        // is still supported.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("30-34: newer build") << QByteArray("30-34") << 1;
        QTest::newRow("33-34: newer build") << QByteArray("33-34") << 1;
        QTest::newRow("34-35: unsupported") << QByteArray("34-35") << 550;
        QTest::newRow("33-33: current") << QByteArray("33-33") << 0;
        QTest::newRow("20-30: older newest") << QByteArray("20-30") << 0;
        QTest::newRow("a word") << QByteArray("update") << 0;
        QTest::newRow("a single number") << QByteArray("40") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        // Its first two numbers alone would give 1, so the 0 shows that a third part spoils the
        // whole answer.
        QTest::newRow("three parts") << QByteArray("30-34-35") << 0;
        QTest::newRow("unparsable minimum reads 0") << QByteArray("x-35") << 1;
    }

    void updateAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        // Tests the parsing alone, without a window or a server; updateNotices() covers what is
        // shown for each code.
        QCOMPARE(UpdateReply::Code(body, BuildNumber), code);
    }

    void updateNotices_data()
    {
        QTest::addColumn<QString>("versions");
        QTest::addColumn<int>("status"); // a fault status instead of the versions; 0 none
        QTest::addColumn<int>("code");
        QTest::newRow("30-34 new version") << "30-34" << 0 << 1;
        QTest::newRow("34-35 unsupported") << "34-35" << 0 << 550;
        QTest::newRow("33-33 nothing") << "33-33" << 0 << 0;
        // The fault rows keep the versions "33-34", which would give code 1. Showing nothing
        // proves that the fault answer was the one used.
        QTest::newRow("a word: nothing") << "33-34" << 200 << 0;
        QTest::newRow("empty body: nothing") << "33-34" << 204 << 0;
        QTest::newRow("server error: nothing") << "33-34" << 500 << 0;
    }

    void updateNotices()
    {
        QFETCH(QString, versions);
        QFETCH(int, status);
        QFETCH(int, code);
        // Server and faults must be in place before the window is built, because the update check
        // goes out at its start.
        QVERIFY(Serve({QStringLiteral("--versions"), versions}));
        if (status)
            QVERIFY(server.SetFaults(
                QJsonArray {QJsonObject {{QStringLiteral("path"), QStringLiteral("/player/")},
                                         {QStringLiteral("status"), status}}}));
        auto win = Window();
        QSignalSpy finished(&win->network, &QNetworkAccessManager::finished);
        // The queue is empty here, so the update check is the single request to wait for.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCoreApplication::processEvents();
        MError* error = win->area->error;
        // isVisibleTo() judges visibility relative to the window, whether or not the window itself
        // is on screen.
        QCOMPARE(error->isVisibleTo(win.get()), code != 0);
        if (code != 0) {
            // What the learner sees there is the notice, not the logo screen over it.
            QWidget* top = win->area->childAt(error->geometry().center());
            // childAt() returns the deepest widget at the point, which may be a label inside the
            // notice, so a descendant counts too.
            QVERIFY2(top == error || error->isAncestorOf(top),
                     top ? top->metaObject()->className() : "nothing");
        }
        // The side panel goes away for an unsupported build only; a mere new version leaves it
        // usable.
        QCOMPARE(win->side->isVisibleTo(win.get()), code != 550);
        if (code == 1) {
            QVERIFY(error->message->text().contains(
                QStringLiteral("A new version of the app is available.")));
            // Pixmaps have no equality operator, so the icons are compared as images.
            QCOMPARE(error->icon->pixmap().toImage(), error->warningIcon.toImage());
        } else if (code == 550) {
            QVERIFY(error->message->text().contains(QStringLiteral("no longer supported")));
            QCOMPARE(error->icon->pixmap().toImage(), error->errorIcon.toImage());
        }
    }

    // No answer from the server: the connection message, and Start stays for another try.
    void onlineCheckWithoutServer()
    {
        auto win = Window();
        MExam* panel = win->area->exam;
        WExam exam(1, Item(onlineExam), nullptr, nullptr, {});
        panel->Show(&exam);
        QTest::mouseClick(panel->start, Qt::LeftButton);
        // The click returns before the request is answered, so the button must be busy at this
        // point.
        QVERIFY(panel->start->busy);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->start->busy, 20000);
        QVERIFY(panel->connection->isVisible());
        QVERIFY(panel->start->isVisible());
        QVERIFY(!exam.running);
        // A check that fails starts no attempt, so there is nothing to report.
        QCOMPARE(Rows(), 0);
        // The panel is detached while the exam still exists: exam is declared after win and is
        // destroyed before it.
        panel->Show(nullptr);
    }

    // The server's "x-wait" becomes the stored wait and the countdown.
    void onlineCheckWaits()
    {
        QVERIFY(Serve({QStringLiteral("--exam-wait"),
                       QString::fromLatin1(onlineExam.toHex()) + QStringLiteral("=300")}));
        auto win = Window();
        MExam* panel = win->area->exam;
        const qint64 clock = 1700000000;
        // A fixed clock makes both the countdown and the stored time exact.
        panel->now = [clock] { return clock; };
        WExam exam(1, Item(onlineExam), nullptr, nullptr, {});
        panel->Show(&exam);
        QTest::mouseClick(panel->start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->start->busy, 20000);
        QVERIFY(!exam.running);
        QVERIFY(!panel->start->isVisible());
        QVERIFY(panel->waitLabel->isVisible());
        // 300 seconds are 5 minutes and 0 seconds, and the label writes the seconds without
        // padding, hence "5:0".
        QVERIFY2(panel->waitLabel->text().endsWith(QStringLiteral(": 5:0")),
                 qPrintable(panel->waitLabel->text()));
        QSqlQuery stored;
        stored.prepare(QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"));
        stored.addBindValue(onlineExam);
        QVERIFY(stored.exec() && stored.next());
        // The stored number is a start time from which the exam's own ten minutes run out when the
        // server's wait does: 1700000000 + 300 - 600 = 1699999700, and 600 seconds later is 300
        // from now.
        QCOMPARE(stored.value(0).toLongLong(), clock + 300 - 10 * 60);
        panel->Show(nullptr);
    }

    // An online attempt that fails is reported with passed unset; one that passes is reported
    // passed and listed in the user document. The server reads the same record.
    void onlineAttemptsAreReported()
    {
        QVERIFY(Serve());
        auto win = Window();
        MExam* panel = win->area->exam;
        WExam exam(1, Item(onlineExam), nullptr, nullptr, {});
        panel->Show(&exam);

        QTest::mouseClick(panel->start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(exam.running, 20000);
        panel->questions[0]->group->button(0)->click();
        // Button 0 is the right answer to both questions, so this attempt has one of two correct
        // and fails.
        panel->questions[1]->group->button(2)->click();
        QTest::mouseClick(panel->end, Qt::LeftButton);
        QVERIFY(!exam.passed);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 0, 20000);
        QJsonArray stored = server.Uploads();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).toObject()[QLatin1String("kind")].toInt(), 111);
        QCOMPARE(stored.at(0).toObject()[QLatin1String("item")].toString(),
                 QString::fromLatin1(onlineExam.toHex()));
        QCOMPARE(stored.at(0).toObject()[QLatin1String("correct")].toInt(), 1);
        QCOMPARE(stored.at(0).toObject()[QLatin1String("passed")].toBool(), false);
        QByteArray expected
            = QByteArray("\x6f\x02") + course->lid + course->cid + onlineExam + '\x01';
        // Each question adds its id and the index of the chosen button. The zero has to be a char,
        // as the string literal "\x00" would append nothing.
        expected += panel->questions[0]->id + '\x00' + panel->questions[1]->id + '\x02';
        QCOMPARE(stored.at(0).toObject()[QLatin1String("body")].toString(),
                 QString::fromLatin1(expected.toHex()));
        QVERIFY(!win->user.value(QLatin1String("exams"))
                     .toArray()
                     .contains(QString::fromLatin1(onlineExam.toHex())));

        // The retake wait has begun; the server now also asks for it. Once it is over here
        // and there, a passing attempt.
        QVERIFY(panel->waitLabel->isVisible());
        // Both waits must end: this clears the server's, and the loop below runs down the panel's.
        QVERIFY(server.Settings(
            QJsonObject {{QStringLiteral("examWaits"),
                          QJsonObject {{QString::fromLatin1(onlineExam.toHex()), 0}}}}));
        // The ticks are called by hand instead of waiting ten minutes. 600 is that wait in seconds
        // and keeps the loop finite if the label never hides.
        for (int i = 0; i < 600 && panel->waitLabel->isVisible(); ++i)
            panel->WaitTick();
        QVERIFY(panel->start->isVisible());
        QTest::mouseClick(panel->start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(exam.running, 20000);
        panel->questions[0]->group->button(0)->click();
        panel->questions[1]->group->button(0)->click();
        QTest::mouseClick(panel->end, Qt::LeftButton);
        QVERIFY(exam.passed);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 0, 20000);
        stored = server.Uploads();
        QCOMPARE(stored.size(), 2);
        // The second record was sent after the first had been accepted, so its place at index 1 is
        // certain.
        QCOMPARE(stored.at(1).toObject()[QLatin1String("correct")].toInt(), 2);
        QCOMPARE(stored.at(1).toObject()[QLatin1String("passed")].toBool(), true);
        QVERIFY(win->user.value(QLatin1String("exams"))
                    .toArray()
                    .contains(QString::fromLatin1(onlineExam.toHex())));
        panel->Show(nullptr);
    }
};

// Provides the QApplication that widgets need. The .moc include below is required because the
// Q_OBJECT class lives in a source file.
QTEST_MAIN(ServerTest)
#include "tst_server.moc"
