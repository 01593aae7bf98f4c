// A logout or shutdown (SIGTERM, SIGHUP) ends the player as its close button does: the real
// window in a child process (this executable started again) plays an audio lesson streamed
// from `quillon serve` at the player's server address, with sound; the test signals it after
// some seconds of playback. The child must exit normally with the last whole second played
// stored as the lesson's resume point, the viewing report queued and the volume stored, and
// the next start must post that report so that the server stores it exactly once.
//
// EndSignals alone: one Ended for any number of signals, and the handling that was there
// before comes back when it goes.
#include "app/Startup.h"
#include "base/Globals.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "support/LessonChild.h"
#include "support/ServeProcess.h"
#include "support/Skip.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "window/EndSignals.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QApplication>
#include <QDataStream>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {

// Runs a statement on a database file through a connection of its own (the child's file) and
// returns every row's first column.
QVariantList Column(const QString& file, const QString& sql, const QVariantList& binds = {})
{
    QVariantList values;
    const QString name = QStringLiteral("check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant& bind : binds)
                query.addBindValue(bind);
            if (query.exec())
                while (query.next())
                    values.append(query.value(0));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

// ---- Child processes: this executable started again with QUILLON_ENDING_CHILD set. ----

// "play": the window over the database QUILLON_CHILD_DB plays the lesson QUILLON_CHILD_ITEM
// (the course item's JSON) of the course QUILLON_CHILD_LID/CID (hex) from the content hosts
// QUILLON_CHILD_HOSTS under QUILLON_CHILD_PREFIX, printing "position N" each time the window
// takes a new whole second of the open lesson. "start": the window is made and the child ends
// once the upload queue is empty. Both run the event loop until the window ends it.
int Child(int argc, char** argv, const QString& mode)
{
    QApplication app(argc, argv);
    if (!Startup::OpenDatabase(qEnvironmentVariable("QUILLON_CHILD_DB")))
        return 3;
    Win win;
    if (mode == QLatin1String("start")) {
        auto* poll = new QTimer(&win);
        QObject::connect(poll, &QTimer::timeout, [] {
            QSqlQuery count(QStringLiteral("SELECT count(*) FROM uploads"));
            if (count.next() && count.value(0).toInt() == 0)
                QCoreApplication::exit(0);
        });
        poll->start(50);
        return app.exec();
    }
    WMedia* lesson = LessonChild::Open(win);
    // Connected after the window's own handler of the same signal, so it runs right after it
    // and sees the position the window has taken; nothing once the lesson is closed.
    QObject::connect(win.decoder, &Decoder::Playing, &win, [&win](int position, bool, quint64) {
        if (position >= 0 && win.opened.IsMedia() && win.progress.positioned) {
            std::printf("position %d\n", win.lastPosition);
            std::fflush(stdout);
        }
    });
    win.Gain(37); // the learner's volume, stored by the orderly end only
    win.Start(lesson);
    return app.exec();
}

// The positions a "play" child printed so far.
QList<int> Positions(const QByteArray& output)
{
    QList<int> positions;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("position "))
            positions.append(line.mid(9).toInt());
    return positions;
}

int handled = 0; // SIGTERMs seen by the test's own handler
void CountingHandler(int)
{
    ++handled;
}

} // namespace

class EndingTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    ServeProcess server;
    std::unique_ptr<TestCourse> course;
    QByteArray lessonId;

    // Destroyed, a child still running is killed.
    std::unique_ptr<QProcess> Start(const QString& mode, const QString& db, const QString& folder)
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = LessonChild::Environment(server, *course, db, folder);
        env.insert(QStringLiteral("QUILLON_ENDING_CHILD"), mode);
        // No system bus where one would be looked for: the window must run without it.
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + data.filePath(QStringLiteral("no-bus")));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::SeparateChannels);
        child->start(QCoreApplication::applicationFilePath(), QStringList {});
        return child;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        QString error;
        bool portTaken = false;
        lessonId = LessonChild::Serve(server, course, data.filePath(QStringLiteral("media")),
                                      QStringLiteral("a"), &error, &portTaken);
        if (portTaken)
            QUILLON_SKIP(Precondition::ServerPort,
                         "another program listens on the application server's port");
        QVERIFY2(!lessonId.isEmpty(), qPrintable(error));
    }

    void endSignalStoresProgress_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("twice");
        QTest::newRow("SIGTERM, a second one while ending") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    }

    // The lesson plays for some seconds, then the signal: a normal exit, the exact position
    // stored, one report queued; the next start posts it and the server stores it once.
    void endSignalStoresProgress()
    {
        QFETCH(int, signal);
        QFETCH(bool, twice);
        QTemporaryDir local;
        const QString db = local.filePath(QStringLiteral("zr5.db"));
        const auto stored = [&] {
            int reports = 0;
            for (const QJsonValue& upload : server.Uploads())
                reports += upload[QLatin1String("kind")].toInt() == 110
                    && upload[QLatin1String("item")].toString()
                        == QString::fromLatin1(lessonId.toHex());
            return reports;
        };
        const int before = stored(); // an earlier row's report
        const std::unique_ptr<QProcess> play = Start(QStringLiteral("play"), db, local.path());
        QVERIFY(play->waitForStarted());
        QByteArray output;
        const auto reached = [&](int seconds) {
            output += play->readAllStandardOutput();
            const QList<int> positions = Positions(output);
            return (!positions.isEmpty() && positions.last() >= seconds)
                || play->state() == QProcess::NotRunning;
        };
        // Past the 6 seconds a watched stretch needs to be reported.
        QTRY_VERIFY_WITH_TIMEOUT(reached(8), Timeout(60000));
        QCOMPARE(play->state(), QProcess::Running);
        ::kill(pid_t(play->processId()), signal);
        if (twice)
            ::kill(pid_t(play->processId()), signal);
        QVERIFY(play->waitForFinished(Timeout(30000)));
        output += play->readAllStandardOutput();
        const QByteArray errors = play->readAllStandardError();
        QVERIFY2(play->exitStatus() == QProcess::NormalExit, errors.constData());
        QCOMPARE(play->exitCode(), 0);
        // No system bus here: the window says nothing about it.
        QVERIFY2(!errors.contains("D-Bus") && !errors.contains("DBus"), errors.constData());

        // The orderly end ran (not only the window's teardown): it stores the volume.
        QCOMPARE(Column(db, QStringLiteral("SELECT val FROM configs WHERE key='pgain'"))
                     .value(0)
                     .toString(),
                 QStringLiteral("37"));
        const QList<int> positions = Positions(output);
        QVERIFY(positions.size() >= 2);
        const int last = positions.last();
        QCOMPARE(
            Column(db, QStringLiteral("SELECT num FROM metas WHERE id=? AND key=0"), {lessonId}),
            QVariantList {last});

        // One viewing report, queued for the next start (none reached the server yet): the
        // record's kind and format, the course, the lesson, and the one stretch played.
        const QVariantList queued = Column(db, QStringLiteral("SELECT body FROM uploads"));
        QCOMPARE(queued.size(), 1);
        QByteArray expected;
        expected.append(char(110)).append(char(2)).append(course->lid).append(course->cid);
        expected.append(lessonId);
        QDataStream stretch(&expected, QIODevice::Append);
        stretch << qint16(qRound(positions.first() * 0.2)) << qint16(qRound(last * 0.2));
        QCOMPARE(queued.first().toByteArray().toHex(), expected.toHex());
        QCOMPARE(stored(), before); // queued only: sent at the next start

        const std::unique_ptr<QProcess> start = Start(QStringLiteral("start"), db, local.path());
        QVERIFY(start->waitForFinished(Timeout(30000)));
        QCOMPARE(start->exitStatus(), QProcess::NormalExit);
        QCOMPARE(start->exitCode(), 0);
        QVERIFY(Column(db, QStringLiteral("SELECT body FROM uploads")).isEmpty());
        QCOMPARE(stored(), before + 1);
    }

    void endSignalsEmitOnce_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    // Any number of signals make one Ended, on the main thread, with the first signal's number.
    void endSignalsEmitOnce()
    {
        QFETCH(int, signal);
        EndSignals ends;
        QVERIFY(ends.Installed());
        QSignalSpy ended(&ends, &EndSignals::Ended);
        std::raise(signal);
        std::raise(SIGTERM); // read with the first
        QVERIFY(ended.wait(Timeout(5000)));
        std::raise(SIGHUP); // read on its own, while the program would be ending
        QTest::qWait(300);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().toInt(), signal);
    }

    // The handler that was there before comes back, for the next window and for what runs
    // after the last one.
    void previousHandlerComesBack()
    {
        struct sigaction counting = {};
        counting.sa_handler = &CountingHandler;
        sigemptyset(&counting.sa_mask);
        struct sigaction original = {};
        QCOMPARE(::sigaction(SIGTERM, &counting, &original), 0);
        handled = 0;
        {
            EndSignals ends;
            QVERIFY(ends.Installed());
            EndSignals beside; // a second window at the same time takes nothing over
            QVERIFY(!beside.Installed());
        }
        std::raise(SIGTERM);
        QCOMPARE(handled, 1);
        {
            EndSignals again; // a later window installs again
            QVERIFY(again.Installed());
            QSignalSpy ended(&again, &EndSignals::Ended);
            std::raise(SIGTERM);
            QVERIFY(ended.wait(Timeout(5000)));
            QCOMPARE(handled, 1);
        }
        ::sigaction(SIGTERM, &original, nullptr);
    }
};

int main(int argc, char** argv)
{
    const QString child = qEnvironmentVariable("QUILLON_ENDING_CHILD");
    if (!child.isEmpty())
        return Child(argc, argv, child);
    QApplication app(argc, argv);
    EndingTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return Skips::ExitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_ending.moc"
