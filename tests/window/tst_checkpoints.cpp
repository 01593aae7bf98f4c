// What a crash or a power cut leaves of a lesson: the real window in a child process plays an
// audio lesson streamed from `quillon serve` (at the player's built-in server address, where
// its upload queue posts) with sound, and is killed with SIGKILL. The checkpoints it stored
// while playing must give, after a restart, the place within 10 s of where it was, the
// watched part and the viewing report, which the server must receive exactly once; kills
// falling anywhere in the start-up that queues the report must not queue it twice.
#include "app/Startup.h"
#include "base/Globals.h"
#include "library/ProgressStore.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "media/Downloader.h"
#include "player/VView.h"
#include "support/LessonChild.h"
#include "support/ServeProcess.h"
#include "support/Skip.h"
#include "support/TestCourse.h"
#include "support/Timeouts.h"
#include "window/WSide.h"
#include "window/Win.h"

#include <QApplication>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

// The window of a child process. "play": opens the lesson given in the environment as a click
// does and prints "position N" whenever the played position changes. "start": only builds the
// window (which queues and posts what earlier runs left), printing "up" once it is built.
int Child(int argc, char** argv, const QString& mode)
{
    QApplication app(argc, argv);
    if (!Startup::OpenDatabase(qEnvironmentVariable("QUILLON_CHILD_DB")))
        return 3;
    Win win;
    std::printf("up\n");
    std::fflush(stdout);
    if (mode != QLatin1String("play"))
        return app.exec();
    WMedia* lesson = LessonChild::Open(win);
    win.Start(lesson);
    int shown = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&win, &shown] {
        if (win.progress.positioned && win.lastPosition != shown) {
            shown = win.lastPosition;
            std::printf("position %d\n", shown);
            std::fflush(stdout);
        }
    });
    poll.start(50);
    return app.exec();
}

} // namespace

class CheckpointsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    QString database;
    ServeProcess server;
    std::unique_ptr<TestCourse> course;
    QByteArray lessonId;

    QProcessEnvironment Environment(const QString& mode) const
    {
        QProcessEnvironment environment
            = LessonChild::Environment(server, *course, database, data.filePath("cache"));
        environment.insert(QStringLiteral("QUILLON_CHECKPOINT_CHILD"), mode);
        return environment;
    }

    void Begin(QProcess& child, const QString& mode) const
    {
        child.setProcessEnvironment(Environment(mode));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForStarted(Timeout(10000));
    }

    // Reads the child's lines until one starts with `prefix`; its number (after the prefix),
    // or -1 when the child ended or the time ran out first.
    static int Await(QProcess& child, const QByteArray& prefix, int least, int timeout)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout) {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith(prefix)) {
                    const int value = line.mid(prefix.size()).trimmed().toInt();
                    if (value >= least)
                        return value;
                }
            }
            if (child.state() != QProcess::Running)
                return -1;
            child.waitForReadyRead(200);
        }
        return -1;
    }

    static void Kill(QProcess& child)
    {
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(Timeout(10000));
    }

    static QList<QByteArray> Column(const QString& sql, const QVariant& value = QVariant())
    {
        QList<QByteArray> values;
        QSqlQuery query;
        query.prepare(sql);
        if (value.isValid())
            query.addBindValue(value);
        if (query.exec())
            while (query.next())
                values.append(query.value(0).toByteArray());
        return values;
    }

    // The viewing reports of the lesson the server stored, as their whole records.
    QList<QByteArray> Stored()
    {
        QList<QByteArray> records;
        for (const QJsonValue& value : server.Uploads()) {
            const QJsonObject upload = value.toObject();
            if (upload.value("kind").toInt() == 110
                && upload.value("item").toString() == QString::fromLatin1(lessonId.toHex()))
                records.append(QByteArray::fromHex(upload.value("body").toString().toLatin1()));
        }
        return records;
    }

    static QList<QPair<int, int>> Stretches(const QByteArray& record)
    {
        QList<QPair<int, int>> stretches;
        QDataStream in(record.mid(2 + 12 + 12 + 12));
        while (!in.atEnd()) {
            qint16 start = 0, end = 0;
            in >> start >> end;
            stretches.append({start, end});
        }
        return stretches;
    }

private slots:
    void initTestCase()
    {
        database = data.filePath(QStringLiteral("zr5.db"));
        QVERIFY(Startup::OpenDatabase(database));
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("media"))));
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("cache"))));
        QString error;
        bool portTaken = false;
        lessonId = LessonChild::Serve(server, course, data.filePath(QStringLiteral("media")),
                                      QStringLiteral("long"), &error, &portTaken);
        if (portTaken)
            QUILLON_SKIP(Precondition::ServerPort,
                         "another program listens on the application server's port");
        QVERIFY2(!lessonId.isEmpty(), qPrintable(error));
    }

    // Played from the start, killed after 14 s or more: at the next start the lesson resumes
    // within 10 s of the kill, its watched part is stored, and the report reaches the server
    // once. Then kills at many moments of a start-up that queues a report (the server refusing
    // it meanwhile) leave it pending or queued, never both and never twice.
    void killedLessonResumesAndReportsOnce()
    {
        QProcess first;
        Begin(first, QStringLiteral("play"));
        const int killedAt = Await(first, "position", 14, Timeout(60000));
        QVERIFY2(killedAt >= 14, "the lesson did not play");
        Kill(first);

        const int stored = ProgressStore::Position(lessonId);
        QVERIFY2(
            stored <= killedAt && killedAt - stored <= 10,
            qPrintable(QStringLiteral("killed at %1 s, stored %2 s").arg(killedAt).arg(stored)));
        QVERIFY(Watched::Load(course->lid, course->cid, lessonId).Seconds(0) >= stored - 1);
        const QByteArray pending = ProgressStore::Pending(lessonId);
        QCOMPARE(Stretches(pending), (QList<QPair<int, int>> {{0, VView(0, stored).end}}));
        QVERIFY(Column("SELECT body FROM uploads").isEmpty());
        QVERIFY(Stored().isEmpty());

        // The restart: the report is queued and posted, the lesson resumes where it was.
        QProcess second;
        Begin(second, QStringLiteral("play"));
        const int resumed = Await(second, "position", 0, Timeout(60000));
        QVERIFY2(
            qAbs(resumed - stored) <= 1,
            qPrintable(QStringLiteral("resumed at %1 s, stored %2 s").arg(resumed).arg(stored)));
        QTRY_COMPARE_WITH_TIMEOUT(Stored(), QList<QByteArray> {pending}, Timeout(10000));
        QTRY_VERIFY_WITH_TIMEOUT(Column("SELECT body FROM uploads").isEmpty(), Timeout(10000));
        // Played on for more than a stretch's worth, then killed too: a report is pending again.
        QVERIFY(Await(second, "position", resumed + 8, Timeout(60000)) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ProgressStore::Pending(lessonId).isEmpty(), Timeout(15000));
        Kill(second);
        const QByteArray left = ProgressStore::Pending(lessonId);
        QVERIFY(!left.isEmpty());
        QCOMPARE(Stored(), QList<QByteArray> {pending});

        // Start-ups killed at moments spread over their first second, the server refusing
        // uploads meanwhile (nothing is stored, so every queued row stays).
        QVERIFY(server.SetFaults(QJsonArray {QJsonObject {{"host", "api"}, {"status", 500}}}));
        for (int delay = 0; delay <= 1000; delay += 50) {
            QProcess start;
            Begin(start, QStringLiteral("start"));
            QCOMPARE(start.state(), QProcess::Running);
            if (delay > 0)
                QTest::qSleep(delay);
            Kill(start);
            const int pendingRows
                = Column("SELECT count(*) FROM metas WHERE key=1").value(0).toInt();
            const int queued
                = Column("SELECT count(*) FROM uploads WHERE body=?", left).value(0).toInt();
            QVERIFY2(pendingRows + queued == 1,
                     qPrintable(QStringLiteral("killed %1 ms into the start: %2 pending, %3 queued")
                                    .arg(delay)
                                    .arg(pendingRows)
                                    .arg(queued)));
        }
        QVERIFY(server.SetFaults({}));
        QProcess last;
        Begin(last, QStringLiteral("start"));
        QVERIFY(Await(last, "up", 0, Timeout(30000)) >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(Stored().size(), 2, Timeout(10000));
        QTRY_VERIFY_WITH_TIMEOUT(Column("SELECT body FROM uploads").isEmpty(), Timeout(10000));
        last.terminate();
        QVERIFY(last.waitForFinished(Timeout(10000)));
        QCOMPARE(Stored(), (QList<QByteArray> {pending, left}));
    }
};

int main(int argc, char** argv)
{
    const QString child = qEnvironmentVariable("QUILLON_CHECKPOINT_CHILD");
    if (!child.isEmpty())
        return Child(argc, argv, child);
    QApplication app(argc, argv);
    CheckpointsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return Skips::ExitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_checkpoints.moc"
