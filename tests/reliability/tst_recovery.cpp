// Faults the player must survive without losing anything: SIGKILL at seeded random moments
// while a lesson streams (`quillon play`, the real engine), while the download list fetches
// (the real SDownloads and SDownloader in a child process of this test) and while the window
// queues uploads (the real Win::Upload in a child process); SIGSTOP and SIGCONT (what a
// machine's sleep and wake look like to the process) while a lesson plays and while both
// downloaders fetch; a disk that fills up under both downloaders (a small tmpfs in a private
// mount namespace); a stock nginx as the content host of both downloaders; and database files
// that are not databases at start-up.
//
// The kill moments come from QUILLON_KILL_SEED (printed by every test; set it to replay a
// failure), 20 per test unless QUILLON_KILLS says otherwise.
#include "app/Startup.h"
#include "base/Database.h"
#include "downloads/SDownloader.h"
#include "downloads/SDownloads.h"
#include "downloads/WDownload.h"
#include "support/EngineMedia.h"
#include "support/Files.h"
#include "support/ServeProcess.h"
#include "support/Skip.h"
#include "support/SmallVolume.h"
#include "support/TestCourse.h"
#include "widgets/WDialog.h"
#include "window/Win.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int Slow = 60000; // ms: the longest one finishing run may take
// How long the sleep tests keep a process stopped: longer than every time-out a wake could
// trip (the engine downloader's 1 s, the download list's, shortened to 2 s in its test), and
// short enough for the three tests to stay under a minute. A real sleep is longer; the
// handling does not depend on the length.
constexpr int StopMs = 6000;
constexpr int FramesPerSecond = 25; // the engine test lessons' video

quint32 Seed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("QUILLON_KILL_SEED").toUInt(&ok);
    return ok ? seed : 20260311;
}

int Kills()
{
    bool ok = false;
    const int kills = qEnvironmentVariableIntValue("QUILLON_KILLS", &ok);
    return ok && kills > 0 ? kills : 20;
}

// Runs a statement on a database file through a connection of its own and returns the first
// column of every row.
QVariantList Column(const QString& file, const QString& sql)
{
    QVariantList values;
    const QString name = QStringLiteral("check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql))
                while (query.next())
                    values.append(query.value(0));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Stock nginx serving one course folder with the configuration of docs/nginx-content.conf.
class Nginx
{
public:
    ~Nginx()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool Start(const QString& course)
    {
        port = FreePort();
        QString config = QString::fromUtf8(
            ReadFile(QStringLiteral(QUILLON_SOURCE_DIR "/docs/nginx-content.conf")));
        if (config.isEmpty() || !port)
            return false;
        config.replace(QLatin1String("@PREFIX@"), prefix.path())
            .replace(QLatin1String("@COURSE@"), course)
            .replace(QLatin1String("@LISTEN@"), QStringLiteral("127.0.0.1:%1").arg(port));
        const QString file = prefix.filePath(QStringLiteral("nginx.conf"));
        if (!WriteFile(file, config.toUtf8()))
            return false;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("nginx"),
                      {"-p", prefix.path(), "-e", prefix.filePath("error.log"), "-c", file});
        if (!process.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100))
                return true;
            if (process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(50);
        }
        return false;
    }
    QString Errors()
    {
        return QString::fromUtf8(process.readAll() + ReadFile(prefix.filePath("error.log")));
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    QTemporaryDir prefix;
    QProcess process;
    quint16 port = 0;
};

// ---- Child processes: this executable started again with QUILLON_RECOVERY_CHILD set. ----

// The download list over the database QUILLON_CHILD_DB, content host QUILLON_CHILD_HOST,
// window open all day; ends once the list is empty. When the first row fails it prints
// "failed <code>|<tooltip>|<percentage>", what the row shows; a line "reset" on standard input
// presses Reset Errors.
int DownloadsChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!Startup::OpenDatabase(qEnvironmentVariable("QUILLON_CHILD_DB")))
        return 3;
    SDownloads page;
    page.contentHost = qEnvironmentVariable("QUILLON_CHILD_HOST");
    page.worker->retrySteps = 2;
    bool shorter = false;
    const int stall = qEnvironmentVariableIntValue("QUILLON_CHILD_STALL", &shorter);
    if (shorter)
        page.worker->stallLimit = stall;
    page.Set(0, 24);
    bool shown = false; // the current failure was printed
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&page, &shown] {
        QSqlQuery count(QStringLiteral("SELECT count(*) FROM downloads"));
        if (count.next() && count.value(0).toInt() == 0)
            QCoreApplication::exit(0);
        WDownload* row = page.Rows().value(0);
        if (row && row->state > 0 && !shown) {
            shown = true;
            std::printf("failed %d|%s|%s\n", row->state,
                        qPrintable(row->errorIcon ? row->errorIcon->toolTip() : QString()),
                        qPrintable(row->status->text()));
            std::fflush(stdout);
        }
    });
    poll.start(50);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&page, &shown, &input] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n <= 0) {
            input.setEnabled(false); // the test closed its end
            return;
        }
        if (QByteArray(line, int(n)).contains("reset")) {
            shown = false;
            page.Reset();
        }
    });
    return app.exec();
}

// The window queueing upload records one after the other (to be sent at the next start),
// printing "queued N" once each Upload call has returned.
int UploadsChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!Startup::OpenDatabase(qEnvironmentVariable("QUILLON_CHILD_DB")))
        return 3;
    Win win;
    win.lid = QByteArray(12, '\x51');
    win.cid = QByteArray(12, '\x52');
    const int first = qEnvironmentVariableIntValue("QUILLON_CHILD_FIRST");
    for (int n = first; n < first + 100000; ++n) {
        win.Upload(-1, QByteArray::number(n).rightJustified(16, '0'), true);
        std::printf("queued %d\n", n);
        std::fflush(stdout);
        QCoreApplication::processEvents();
    }
    return 0;
}

// Prints the first column of every row of QUILLON_CHILD_SQL on the database QUILLON_CHILD_DB, one
// a line: a look at a database on a volume of another mount namespace.
int SqlChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const QVariant& value : Column(qEnvironmentVariable("QUILLON_CHILD_DB"),
                                        qEnvironmentVariable("QUILLON_CHILD_SQL")))
        std::printf("%s\n", qPrintable(value.toString()));
    return 0;
}

// The program's own start-up sequence; a start-up hook answers the first modal dialog with
// 7 after printing its texts.
int StartupChild(int argc, char** argv)
{
    return Startup::Run(argc, argv);
}

void AnswerDialog()
{
    if (qEnvironmentVariable("QUILLON_RECOVERY_CHILD") != QLatin1String("startup"))
        return;
    auto* poll = new QTimer;
    auto* waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            for (QLabel* label : dialog->findChildren<QLabel*>())
                std::printf("label %s\n", qPrintable(label->text()));
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                std::printf("button %s\n", qPrintable(button->text()));
            std::fflush(stdout);
            poll->stop();
            dialog->done(7);
        } else if (++*waited > 300) {
            std::printf("no dialog\n");
            std::fflush(stdout);
            std::_Exit(3);
        }
    });
    QTimer::singleShot(0, [poll] { poll->start(100); });
}
Q_COREAPP_STARTUP_FUNCTION(AnswerDialog)

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    QByteArray video; // a packed lesson, about 2.5 MB
    int seconds = 0;

    // A course on `server` whose lesson file holds the real packed bytes.
    QByteArray RealLesson(TestCourse& course)
    {
        const QByteArray id = course.AddLesson(QStringLiteral("Video"), video.size() - 184);
        if (!course.Write() || !WriteFile(course.folder + "/" + TestCourse::LessonName(id), video))
            return QByteArray();
        return id;
    }
    static QString Prefix(const TestCourse& course)
    {
        return QStringLiteral("/%1/%2/%3/")
            .arg(QString::fromLatin1(course.lid.toHex()), course.access,
                 QString::fromLatin1(course.cid.toHex()));
    }
    static QStringList Play(const QString& base, const TestCourse& course, const QByteArray& id,
                            const QString& folder, int size)
    {
        return {"play",
                "--server",
                base + "/dl%1",
                "--prefix",
                Prefix(course),
                "--size",
                QString::number(size),
                "--quiet",
                "--pcache",
                "1",
                folder,
                QString::fromLatin1(id.toHex())};
    }
    // Plays (a second of media per run) until the cache file is complete; false when a run
    // reports an error or the file stops growing. With a volume, `quillon play` runs in its
    // namespace (args name the folder as seen there, file as seen from here).
    static bool PlayToTheEnd(const QStringList& args, const QString& file, qint64 complete,
                             const SmallVolume* volume = nullptr)
    {
        for (int run = 0; run < 30 && QFileInfo(file).size() < complete; ++run) {
            QProcess play;
            StartPlay(play, args + QStringList {"--seconds", "1"}, volume);
            if (!play.waitForFinished(Slow) || play.exitCode() != 0) {
                qWarning() << play.readAllStandardOutput() << play.readAllStandardError();
                return false;
            }
        }
        return QFileInfo(file).size() == complete;
    }
    static void StartPlay(QProcess& play, const QStringList& args, const SmallVolume* volume)
    {
        if (volume)
            play.start(SmallVolume::Program(),
                       volume->Arguments(QStringLiteral(QUILLON_TOOL), args));
        else
            play.start(QStringLiteral(QUILLON_TOOL), args);
    }
    // The first content request of the server's log, or an empty object.
    static QJsonObject FirstContentRequest(ServeProcess& server)
    {
        for (const QJsonValue& entry : server.Log())
            if (entry[QLatin1String("path")].toString().startsWith(QLatin1String("/dl")))
                return entry.toObject();
        return QJsonObject();
    }
    QProcess* Child(const QString& mode, const QStringList& env,
                    const SmallVolume* volume = nullptr)
    {
        auto* child = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLON_RECOVERY_CHILD"), mode);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& pair : env)
            environment.insert(pair.section(QLatin1Char('='), 0, 0),
                               pair.section(QLatin1Char('='), 1));
        child->setProcessEnvironment(environment);
        if (volume)
            child->start(
                SmallVolume::Program(),
                volume->Arguments(QCoreApplication::applicationFilePath(), QStringList {}));
        else
            child->start(QCoreApplication::applicationFilePath(), QStringList {});
        return child;
    }
    // Column() for a database on the volume, run in its namespace: SQLite resolves the symbolic
    // link of the /proc path that reaches it from here, which leads to the folder under it.
    QStringList VolumeColumn(const SmallVolume& volume, const QString& db, const QString& sql)
    {
        QProcess* child = Child(QStringLiteral("sql"),
                                {"QUILLON_CHILD_DB=" + db, "QUILLON_CHILD_SQL=" + sql}, &volume);
        child->waitForFinished(Slow);
        const QStringList values
            = QString::fromUtf8(child->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        delete child;
        return values;
    }
    static void Kill(QProcess* process)
    {
        process->kill(); // SIGKILL
        process->waitForFinished(10000);
    }
    // The content requests (paths from "/dl") of a server's log, in order.
    QJsonArray ContentRequests(ServeProcess& server)
    {
        QJsonArray requests;
        for (const QJsonValue& entry : server.Log())
            if (entry[QLatin1String("path")].toString().startsWith(QLatin1String("/dl")))
                requests.append(entry);
        return requests;
    }

    // The standard output of a process, line by line, with the time each line was read.
    struct TimedLines
    {
        explicit TimedLines(QProcess* process)
        {
            clock.start();
            QObject::connect(process, &QProcess::readyReadStandardOutput, [this, process] {
                while (process->canReadLine())
                    lines.append(
                        {clock.elapsed(), QString::fromUtf8(process->readLine()).trimmed()});
            });
        }
        // Index of the first line equal to `line` at or after `from`, or -1.
        int Find(const QString& line, int from = 0) const
        {
            for (int i = from; i < lines.size(); ++i)
                if (lines[i].second == line)
                    return i;
            return -1;
        }
        QStringList Starting(const QString& prefix) const
        {
            QStringList out;
            for (const auto& line : lines)
                if (line.second.startsWith(prefix))
                    out.append(line.second);
            return out;
        }
        QString Text() const
        {
            QStringList out;
            for (const auto& line : lines)
                out.append(QString::number(line.first) + " " + line.second);
            return out.join('\n');
        }
        QElapsedTimer clock;
        QList<QPair<qint64, QString>> lines;
    };

    // A database with the course row of `course` (local folder `local`) and one queued lesson.
    static bool QueueDatabase(const QString& file, const TestCourse& course, const QString& local,
                              const QByteArray& id, int size)
    {
        if (!Startup::OpenDatabase(file))
            return false;
        bool ok;
        {
            QSqlQuery query;
            query.prepare(
                QStringLiteral("INSERT INTO courses (lid, cid, info, path) VALUES (?, ?, ?, ?)"));
            query.addBindValue(course.lid);
            query.addBindValue(course.cid);
            query.addBindValue(
                QJsonDocument(QJsonObject {{QStringLiteral("access"), course.access}})
                    .toJson(QJsonDocument::Compact));
            query.addBindValue(local);
            ok = query.exec();
            query.prepare(QStringLiteral("INSERT INTO downloads (lid, cid, mid, low, size, name) "
                                         "VALUES (?, ?, ?, ?, ?, ?)"));
            query.addBindValue(course.lid);
            query.addBindValue(course.cid);
            query.addBindValue(id);
            query.addBindValue(0);
            query.addBindValue(size);
            query.addBindValue(QStringLiteral("Video"));
            ok = ok && query.exec();
        }
        Database::Close();
        return ok;
    }

    // The set-up of the download list's fault tests: one lesson of `size` bytes on a server
    // throttled to 150 kB/s, and a database that queues it into a folder of the test's.
    struct ListFetch
    {
        ServeProcess server;
        std::unique_ptr<TestCourse> course;
        QByteArray id, served;
        QTemporaryDir local;
        QString db, file;

        bool Prepare(int size)
        {
            if (!server.Start())
                return false;
            course = std::make_unique<TestCourse>(server.Root() + "/c1");
            id = course->AddLesson(QStringLiteral("Big"), size);
            if (!course->Write())
                return false;
            served = course->Lesson(id);
            db = local.filePath(QStringLiteral("zr5.db"));
            file = local.filePath(TestCourse::LessonName(id));
            return server.SetFaults({QJsonObject {{"rate", 150000}}})
                && QueueDatabase(db, *course, local.path(), id, size);
        }
        // The list's child process environment: the database, the server, and `extra`.
        QStringList Env(const QStringList& extra = {}) const
        {
            return QStringList {"QUILLON_CHILD_DB=" + db,
                                QStringLiteral("QUILLON_CHILD_HOST=127.0.0.1:%1/dl%2")
                                    .arg(server.Port())
                                    .arg(QStringLiteral("%1"))}
            + extra;
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("media"))));
        EngineMedia media(work.filePath(QStringLiteral("media")));
        video = media.Lesson(QStringLiteral("av"));
        seconds = media.Duration(QStringLiteral("av"));
        QVERIFY2(video.size() > 1048576, qPrintable(media.Errors()));
        qInfo("kill seed %u (QUILLON_KILL_SEED), %d kills a test (QUILLON_KILLS)", Seed(), Kills());
    }

    // SIGKILL while `quillon play` streams: after every kill the cache file is a prefix of the
    // served file and the next run asks for exactly the bytes after it; at the end the file
    // is the served file.
    void streamingLessonResumesAfterKills()
    {
        ServeProcess server;
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        TestCourse course(server.Root() + "/c1");
        const QByteArray id = RealLesson(course);
        QVERIFY(!id.isEmpty());
        QVERIFY(server.SetFaults({QJsonObject {{"rate", 200000}}}));
        QTemporaryDir local;
        const QString file = local.filePath(TestCourse::LessonName(id));
        const QStringList args
            = Play(server.Base().toString(), course, id, local.path(), video.size() - 184);
        QRandomGenerator random(Seed());
        int resumed = 0;
        for (int kill = 0; kill < Kills(); ++kill) {
            // Throttled so that every kill lands while the file is still incomplete.
            const qint64 before = QFileInfo(file).size();
            QVERIFY2(before < video.size(),
                     qPrintable(QStringLiteral("complete after %1 kills").arg(kill)));
            QVERIFY(server.ClearLog());
            QProcess play;
            play.start(QStringLiteral(QUILLON_TOOL), args);
            QVERIFY(play.waitForStarted());
            // The moment is counted from the first new bytes, so that a slow start (a loaded
            // machine) does not move every kill before the stream.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > before, 20000);
            QTest::qWait(int(random.bounded(0, 400)));
            Kill(&play);
            const QByteArray partial = ReadFile(file);
            QVERIFY2(video.startsWith(partial),
                     qPrintable(QStringLiteral("kill %1: not a prefix").arg(kill)));
            for (const QJsonValue& entry : server.Log()) {
                const QString query = entry[QLatin1String("query")].toString();
                if (entry[QLatin1String("path")].toString().startsWith(QLatin1String("/dl"))) {
                    QVERIFY2(query.startsWith(QStringLiteral("bytes=%1&").arg(before)),
                             qPrintable(query));
                    resumed += before > 0;
                    break;
                }
            }
        }
        QVERIFY(resumed
                >= Kills() / 2); // every run after the first one, unless a log entry is late
        QVERIFY(server.SetFaults({}));
        QVERIFY(PlayToTheEnd(args, file, video.size()));
        QVERIFY(ReadFile(file) == video);
    }

    // SIGKILL while the download list fetches: the row stays queued, the partial file is a
    // prefix of the served file, and the list finishes the same row byte for byte.
    void downloadListResumesAfterKills()
    {
        ListFetch fetch;
        QVERIFY2(fetch.Prepare(1500000), qPrintable(fetch.server.Errors()));
        ServeProcess& server = fetch.server;
        const QByteArray& served = fetch.served;
        const QString& db = fetch.db;
        const QString& file = fetch.file;
        const QStringList env = fetch.Env();
        QRandomGenerator random(Seed() + 1);
        for (int kill = 0; kill < Kills(); ++kill) {
            QVERIFY2(QFileInfo(file).size() < served.size(),
                     qPrintable(QStringLiteral("complete after %1 kills").arg(kill)));
            const qint64 before = QFileInfo(file).size();
            QProcess* child = Child(QStringLiteral("downloads"), env);
            QVERIFY(child->waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > before, 20000);
            QTest::qWait(int(random.bounded(0, 400)));
            Kill(child);
            QVERIFY2(served.startsWith(ReadFile(file)),
                     qPrintable(QStringLiteral("kill %1").arg(kill)));
            QCOMPARE(Column(db, QStringLiteral("SELECT count(*) FROM downloads")).value(0).toInt(),
                     1);
            delete child;
        }
        QVERIFY(server.SetFaults({}));
        QProcess* child = Child(QStringLiteral("downloads"), env);
        QVERIFY(child->waitForFinished(Slow));
        QCOMPARE(child->exitCode(), 0);
        QVERIFY(ReadFile(file) == served);
        QCOMPARE(Column(db, QStringLiteral("PRAGMA integrity_check")).value(0).toString(),
                 QStringLiteral("ok"));
    }

    // The disk fills up while `quillon play` streams a lesson onto it (the filler is written
    // once the run has its first 200 kB): the run ends with the disk-space error, the file is
    // a prefix of the served file and as long as the engine counted (the next run asks for the
    // bytes after it), the other lesson of the folder is untouched. A run while the disk is
    // still full is refused without a request; once the filler is gone the lesson finishes.
    void fullDiskWhileStreaming()
    {
        SmallVolume volume;
        if (!volume.Start(4 * 1048576))
            QUILLON_SKIP(Precondition::Namespaces, volume.Reason());
        ServeProcess server;
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        TestCourse course(server.Root() + "/c1");
        const QByteArray id = RealLesson(course);
        QVERIFY(!id.isEmpty());
        QVERIFY(server.SetFaults({QJsonObject {{"rate", 400000}}}));
        QVERIFY(QDir().mkpath(volume.Outside(QStringLiteral("c1"))));
        const QByteArray other = course.Lesson(course.AddLesson(QStringLiteral("Other"), 300000));
        const QString otherFile = volume.Outside(QStringLiteral("c1/other.zarn"));
        QVERIFY(WriteFile(otherFile, other));
        const QString file = volume.Outside("c1/" + TestCourse::LessonName(id));
        const QStringList args = Play(server.Base().toString(), course, id,
                                      volume.Inside(QStringLiteral("c1")), video.size() - 184);

        QProcess play;
        StartPlay(play, args, &volume);
        QVERIFY(play.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 200000, 20000);
        QVERIFY(volume.Fill() >= 0);
        QVERIFY(play.waitForFinished(Slow));
        QString output = QString::fromUtf8(play.readAllStandardOutput());
        QCOMPARE(play.exitCode(), 1);
        const QByteArray partial = ReadFile(file);
        QVERIFY2(partial.size() < video.size() && video.startsWith(partial),
                 qPrintable(QStringLiteral("%1 bytes, not a prefix").arg(partial.size())));
        // "Error 14 <missing MiB> <volume>": what the error panel words as "free up N MB".
        const QRegularExpression error(QStringLiteral("^Error 14 (\\d+) (\\S.*)$"),
                                       QRegularExpression::MultilineOption);
        QRegularExpressionMatch match = error.match(output);
        QVERIFY2(match.hasMatch(), qPrintable(output));
        const qint64 missing = video.size() - partial.size();
        QVERIFY2(match.captured(1).toLongLong() <= missing / 1048576
                     && match.captured(1).toLongLong() >= (missing - 65536) / 1048576,
                 qPrintable(output));
        QCOMPARE(match.captured(2), volume.Inside() + QChar(0x200E)); // a tmpfs has no label
        QVERIFY(ReadFile(otherFile) == other);

        // Still full: the check before the download refuses the run, nothing is asked.
        QVERIFY(server.ClearLog());
        QProcess again;
        StartPlay(again, args, &volume);
        QVERIFY(again.waitForFinished(Slow));
        output = QString::fromUtf8(again.readAllStandardOutput());
        QCOMPARE(again.exitCode(), 1);
        QVERIFY2(error.match(output).hasMatch(), qPrintable(output));
        QVERIFY(FirstContentRequest(server).isEmpty());
        QVERIFY(ReadFile(file) == partial);

        // Space freed: the next run continues from the file's end and the lesson completes.
        QVERIFY(volume.Free());
        QVERIFY(server.SetFaults({}));
        QVERIFY(server.ClearLog());
        QVERIFY(PlayToTheEnd(args, file, video.size(), &volume));
        const QString query = FirstContentRequest(server)[QLatin1String("query")].toString();
        QVERIFY2(query.startsWith(QStringLiteral("bytes=%1&").arg(partial.size())),
                 qPrintable(query));
        QVERIFY(ReadFile(file) == video);
        QVERIFY(ReadFile(otherFile) == other);
    }

    // The disk fills up while the download list fetches onto it, the list's database on the
    // same disk: the row fails with the disk-space error ("File Space.") and the percentage of
    // what is on disk, the partial file is a prefix of the served file, the other file and the
    // database are sound, the row stays queued. Reset Errors while the disk is still full fails
    // the row again without a request; after the filler is gone it finishes the same file.
    void fullDiskWhileListFetches()
    {
        SmallVolume volume;
        if (!volume.Start(4 * 1048576))
            QUILLON_SKIP(Precondition::Namespaces, volume.Reason());
        ServeProcess server;
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        TestCourse course(server.Root() + "/c1");
        const QByteArray id = course.AddLesson(QStringLiteral("Big"), 1500000);
        const QByteArray other = course.Lesson(course.AddLesson(QStringLiteral("Other"), 300000));
        QVERIFY(course.Write());
        const QByteArray served = course.Lesson(id);
        QVERIFY(server.SetFaults({QJsonObject {{"rate", 400000}}}));
        QVERIFY(QDir().mkpath(volume.Outside(QStringLiteral("c1"))));
        const QString otherFile = volume.Outside(QStringLiteral("c1/other.zarn"));
        QVERIFY(WriteFile(otherFile, other));
        // Made here and copied onto the volume (see VolumeColumn).
        const QString db = volume.Inside(QStringLiteral("zr5.db"));
        QTemporaryDir made;
        QVERIFY(QueueDatabase(made.filePath(QStringLiteral("zr5.db")), course,
                              volume.Inside(QStringLiteral("c1")), id, 1500000));
        QVERIFY(QFile::copy(made.filePath(QStringLiteral("zr5.db")),
                            volume.Outside(QStringLiteral("zr5.db"))));
        const QString file = volume.Outside("c1/" + TestCourse::LessonName(id));
        QProcess* child = Child(QStringLiteral("downloads"),
                                {"QUILLON_CHILD_DB=" + db,
                                 QStringLiteral("QUILLON_CHILD_HOST=127.0.0.1:%1/dl%2")
                                     .arg(server.Port())
                                     .arg(QStringLiteral("%1"))},
                                &volume);
        QVERIFY(child->waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(
            QFileInfo(file).size() > 200000,
            qPrintable(QStringLiteral("child: exit %1, %2")
                           .arg(child->exitCode())
                           .arg(QString::fromUtf8(child->readAllStandardError()))),
            20000);
        QVERIFY(volume.Fill() >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(child->canReadLine() || child->state() == QProcess::NotRunning,
                                 20000);
        const QByteArray partial = ReadFile(file);
        const QString percent
            = QString::number(int(double(partial.size()) / served.size() * 100)) + '%';
        QCOMPARE(
            QString::fromUtf8(child->readLine()).trimmed(),
            QStringLiteral("failed %1|File Space.|%2").arg(SDownloader::SpaceError).arg(percent));
        QVERIFY2(partial.size() < served.size() && served.startsWith(partial),
                 qPrintable(QStringLiteral("%1 bytes, not a prefix").arg(partial.size())));
        QVERIFY(ReadFile(otherFile) == other);
        QCOMPARE(VolumeColumn(volume, db, QStringLiteral("PRAGMA integrity_check")),
                 QStringList {"ok"});
        QCOMPARE(VolumeColumn(volume, db, QStringLiteral("SELECT count(*) FROM downloads")),
                 QStringList {"1"});

        // Reset Errors with the disk still full: refused before any request.
        QVERIFY(server.ClearLog());
        child->write("reset\n");
        QTRY_VERIFY_WITH_TIMEOUT(child->canReadLine() || child->state() == QProcess::NotRunning,
                                 20000);
        QCOMPARE(
            QString::fromUtf8(child->readLine()).trimmed(),
            QStringLiteral("failed %1|File Space.|%2").arg(SDownloader::SpaceError).arg(percent));
        QVERIFY(FirstContentRequest(server).isEmpty());
        QVERIFY(ReadFile(file) == partial);

        // Space freed: Reset Errors fetches the rest, and the finished row leaves the list.
        QVERIFY(volume.Free());
        QVERIFY(server.SetFaults({}));
        child->write("reset\n");
        QVERIFY(child->waitForFinished(Slow));
        QCOMPARE(child->exitCode(), 0);
        const QString query = FirstContentRequest(server)[QLatin1String("query")].toString();
        QVERIFY2(query.endsWith(QStringLiteral("&bytes=%1").arg(partial.size())),
                 qPrintable(query));
        QVERIFY(ReadFile(file) == served);
        QVERIFY(ReadFile(otherFile) == other);
        QCOMPARE(VolumeColumn(volume, db, QStringLiteral("PRAGMA integrity_check")),
                 QStringList {"ok"});
        QCOMPARE(VolumeColumn(volume, db, QStringLiteral("SELECT count(*) FROM downloads")),
                 QStringList {"0"});
        delete child;
    }

    // SIGSTOP mid-lesson, SIGCONT after a pause: the lesson plays on from the second it was at,
    // in real time, paints every frame and ends without an error.
    void lessonPlaysOnAfterAStop()
    {
        ServeProcess server;
        QVERIFY2(server.Start(), qPrintable(server.Errors()));
        TestCourse course(server.Root() + "/c1");
        const QByteArray id = RealLesson(course);
        QVERIFY(!id.isEmpty());
        QTemporaryDir local;
        QProcess play;
        TimedLines out(&play);
        play.start(QStringLiteral(QUILLON_TOOL),
                   Play(server.Base().toString(), course, id, local.path(), video.size() - 184)
                       << "--hash"
                       << "--vgpu");
        QVERIFY(play.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(out.Find(QStringLiteral("Playing 4 0")) >= 0, 30000);
        QVERIFY(::kill(pid_t(play.processId()), SIGSTOP) == 0);
        QTest::qWait(200);
        const int printed = out.lines.size();
        const int stopped = out.Find(QStringLiteral("Playing 4 0"));
        QTest::qWait(StopMs - 200);
        QCOMPARE(out.lines.size(), printed); // it did stop
        QVERIFY(::kill(pid_t(play.processId()), SIGCONT) == 0);
        const qint64 resumed = out.clock.elapsed();
        QVERIFY(play.waitForFinished(Slow));
        QVERIFY2(play.exitStatus() == QProcess::NormalExit && play.exitCode() == 0
                     && out.Starting(QStringLiteral("Error")).isEmpty(),
                 qPrintable(out.Text() + play.readAllStandardError()));

        // Every second once, in order, to the end (-2).
        QList<int> played;
        for (const QString& line : out.Starting(QStringLiteral("Playing ")))
            played.append(line.section(' ', 1, 1).toInt());
        played = played.mid(0, played.indexOf(-2) + 1);
        QList<int> expected {-1};
        for (int s = 0; s < seconds; ++s)
            expected.append(s);
        expected.append(-2);
        QCOMPARE(played, expected);
        // The rest of the lesson took its own time after the wake: the clock neither jumped
        // ahead nor stood still. (The decoder reports a second up to 0.7 s before it sounds.)
        const int second = out.lines[stopped].second.section(' ', 1, 1).toInt();
        const qint64 rest
            = out.lines[out.Find(QStringLiteral("Playing -2 0"), stopped)].first - resumed;
        QVERIFY2(rest > (seconds - second - 1) * 1000 && rest < (seconds - second + 2) * 1000,
                 qPrintable(QStringLiteral("%1 ms after the wake\n").arg(rest) + out.Text()));
        // No burst of dropped frames at the wake. The frames reach the receiver undecorated
        // (--vgpu), so their hashes are those of the lesson's decoded frames (`quillon probe
        // --frames`): the painted ones come in order, each once, and the only ones missing
        // are those every run drops while its queue fills and drains (the first and the last
        // second). Only the lesson's own playing counts: after its end the run rewinds and
        // may show the first picture again, paused, before the tool has stopped it.
        QProcess probe;
        probe.start(QStringLiteral(QUILLON_TOOL),
                    {"probe", "--frames", local.filePath(TestCourse::LessonName(id))});
        QVERIFY(probe.waitForFinished(Slow));
        QStringList frames;
        for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n'))
            if (line.startsWith(QLatin1String("1 ")))
                frames.append(line.section(' ', 2, 2));
        QCOMPARE(frames.size(), FramesPerSecond * seconds);
        int last = -1;
        QList<int> missing;
        const int end = out.Find(QStringLiteral("Playing -2 0"), stopped);
        for (int i = 0; i < end; ++i) {
            const QString& paint = out.lines[i].second;
            if (!paint.startsWith(QLatin1String("Paint ")))
                continue;
            const int index = frames.indexOf(paint.section(' ', 4, 4), last + 1);
            QVERIFY2(index > last, qPrintable("painted out of order or not a frame: " + paint));
            for (int skipped = last + 1; skipped < index; ++skipped)
                missing.append(skipped);
            last = index;
        }
        for (int skipped = last + 1; skipped < frames.size(); ++skipped)
            missing.append(skipped);
        for (int i = end + 1; i < out.lines.size(); ++i) {
            const QString& paint = out.lines[i].second;
            if (paint.startsWith(QLatin1String("Paint ")) && !paint.startsWith("Paint count"))
                QVERIFY2(paint.section(' ', 4, 4) == frames.first(),
                         qPrintable("after the end, not the first picture: " + paint));
        }
        for (const int frame : missing)
            QVERIFY2(
                frame < FramesPerSecond || frame >= frames.size() - FramesPerSecond,
                qPrintable(
                    QStringLiteral("frame %1 of %2 not painted").arg(frame).arg(frames.size())));
        QVERIFY(ReadFile(local.filePath(TestCourse::LessonName(id))) == video);
    }

    void downloadOutlastsAStop_data()
    {
        QTest::addColumn<bool>("list");
        QTest::newRow("quillon play streaming, 500 kB/s") << false;
        QTest::newRow("download list, 150 kB/s, 2 s transfer time-out") << true;
    }

    // SIGSTOP while a downloader fetches (throttled), SIGCONT after a pause (longer than the
    // download list's transfer time-out, shortened to 2 s): the same request goes on, no
    // attempt is counted as failed, and the file is the served file; the list's row finishes
    // and leaves the list.
    void downloadOutlastsAStop()
    {
        QFETCH(bool, list);
        ListFetch fetch;
        ServeProcess& server = fetch.server;
        std::unique_ptr<TestCourse> course;
        QByteArray served = video;
        QString file;
        std::unique_ptr<QProcess> process;
        if (list) {
            QVERIFY2(fetch.Prepare(600000), qPrintable(server.Errors()));
            served = fetch.served;
            file = fetch.file;
            process.reset(Child(QStringLiteral("downloads"),
                                fetch.Env({QStringLiteral("QUILLON_CHILD_STALL=2000")})));
        } else {
            QVERIFY2(server.Start(), qPrintable(server.Errors()));
            course = std::make_unique<TestCourse>(server.Root() + "/c1");
            const QByteArray id = RealLesson(*course);
            QVERIFY(!id.isEmpty());
            QVERIFY(server.SetFaults({QJsonObject {{"rate", 500000}}}));
            file = fetch.local.filePath(TestCourse::LessonName(id));
            process = std::make_unique<QProcess>();
            process->start(
                QStringLiteral(QUILLON_TOOL),
                Play(server.Base().toString(), *course, id, fetch.local.path(), video.size() - 184)
                    << "--rate"
                    << "2");
        }
        TimedLines out(process.get());
        // A process still running at a failed check ends after `out` is gone: it reads no more.
        const auto quiet = qScopeGuard([&] { process->disconnect(); });
        QVERIFY(process->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > (list ? 100000 : 300000), 20000);
        QVERIFY(::kill(pid_t(process->processId()), SIGSTOP) == 0);
        const qint64 before = QFileInfo(file).size();
        QTest::qWait(StopMs);
        QCOMPARE(QFileInfo(file).size(), before);
        QVERIFY(before < served.size());
        QVERIFY(::kill(pid_t(process->processId()), SIGCONT) == 0);
        QVERIFY(process->waitForFinished(Slow));
        QVERIFY2(process->exitCode() == 0 && out.Starting(QStringLiteral("Error")).isEmpty(),
                 qPrintable(out.Text()));
        QVERIFY(ReadFile(file) == served);
        const QJsonArray requests = ContentRequests(server);
        QVERIFY2(requests.size() == 1, QJsonDocument(requests).toJson().constData());
        const QString query = requests[0][QLatin1String("query")].toString();
        if (list) {
            QCOMPARE(query, QStringLiteral("r=0&f=3&v=33&bytes=0"));
            QCOMPARE(
                Column(fetch.db, QStringLiteral("SELECT count(*) FROM downloads")).value(0).toInt(),
                0);
        } else {
            QVERIFY2(query.startsWith(QLatin1String("bytes=0&r=0&")), qPrintable(query));
        }
    }

    // SIGKILL while the window queues uploads: every record whose insert had returned is in
    // the file afterwards, and the file is sound.
    void queuedUploadsSurviveKills()
    {
        QTemporaryDir local;
        const QString db = local.filePath(QStringLiteral("zr5.db"));
        QRandomGenerator random(Seed() + 2);
        QSet<QByteArray> returned;
        int next = 0;
        for (int kill = 0; kill < Kills(); ++kill) {
            QProcess* child
                = Child(QStringLiteral("uploads"),
                        {"QUILLON_CHILD_DB=" + db, "QUILLON_CHILD_FIRST=" + QString::number(next)});
            QVERIFY(child->waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(child->canReadLine() || child->state() == QProcess::NotRunning,
                                     20000);
            QTest::qWait(int(random.bounded(20, 300)));
            Kill(child);
            for (const QByteArray& line : child->readAllStandardOutput().split('\n')) {
                if (line.startsWith("queued ")) {
                    const int n = line.mid(7).toInt();
                    returned.insert(QByteArray::number(n).rightJustified(16, '0'));
                    next = n + 1;
                }
            }
            delete child;
            QCOMPARE(Column(db, QStringLiteral("PRAGMA integrity_check")).value(0).toString(),
                     QStringLiteral("ok"));
            QSet<QByteArray> stored;
            for (const QVariant& body : Column(db, QStringLiteral("SELECT body FROM uploads")))
                stored.insert(body.toByteArray().mid(26));
            for (const QByteArray& body : returned)
                QVERIFY2(stored.contains(body), body.constData());
        }
        QVERIFY(returned.size() >= Kills());
    }

    // Stock nginx with the shipped configuration: the engine's downloader (through `quillon
    // play`) and the download list both fetch a lesson byte for byte, from nothing and from a
    // partial file (a 206 answer continues the file).
    void nginxContentHost()
    {
        QTemporaryDir served;
        TestCourse course(served.filePath(QStringLiteral("c1")));
        const QByteArray id = RealLesson(course);
        const QByteArray other = course.AddLesson(QStringLiteral("Other"), 700000);
        QVERIFY(course.Write());
        Nginx nginx;
        QVERIFY2(nginx.Start(course.folder), qPrintable(nginx.Errors()));

        for (const qint64 start : {qint64(0), qint64(100000)}) {
            QTemporaryDir local;
            const QString file = local.filePath(TestCourse::LessonName(id));
            if (start)
                QVERIFY(WriteFile(file, video.left(start)));
            QVERIFY2(PlayToTheEnd(Play(nginx.Base(), course, id, local.path(), video.size() - 184),
                                  file, video.size()),
                     qPrintable(nginx.Errors()));
            QVERIFY(ReadFile(file) == video);

            const QString listed = local.filePath(TestCourse::LessonName(other));
            if (start)
                QVERIFY(WriteFile(listed, course.Lesson(other).left(start)));
            const QString db = local.filePath(QStringLiteral("zr5.db"));
            QVERIFY(QueueDatabase(db, course, local.path(), other, 700000));
            QProcess* child = Child(QStringLiteral("downloads"),
                                    {"QUILLON_CHILD_DB=" + db,
                                     QStringLiteral("QUILLON_CHILD_HOST=127.0.0.1:%1/dl%2")
                                         .arg(nginx.port)
                                         .arg(QStringLiteral("%1"))});
            QVERIFY(child->waitForFinished(Slow));
            QCOMPARE(child->exitCode(), 0);
            QVERIFY(ReadFile(listed) == course.Lesson(other));
            delete child;
        }
    }

    // A database file that is not a database (random bytes, a database cut short) makes the
    // program show its database error dialog at start-up and keep the file as it was.
    void corruptDatabaseIsKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QRandomGenerator random(Seed() + 3);
        QByteArray noise(64 * 1024, '\0');
        for (char& c : noise)
            c = char(random.bounded(256));
        QTest::newRow("random bytes") << noise;

        // A real database of the program, with rows, cut inside its first page.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("zr5.db"));
        QVERIFY(Startup::OpenDatabase(file));
        {
            QSqlQuery insert;
            for (int i = 0; i < 200; ++i) {
                insert.prepare(QStringLiteral("INSERT INTO uploads (body) VALUES (?)"));
                insert.addBindValue(QByteArray(300, char('a' + i % 26)));
                insert.exec();
            }
        }
        Database::Close();
        const QByteArray whole = ReadFile(file);
        QVERIFY(whole.size() > 8192);
        QTest::newRow("cut inside the first page") << whole.left(1000);
        QTest::newRow("header only") << whole.left(100);
    }

    void corruptDatabaseIsKept()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("share/QuillonPlayer"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteFile(folder + "/zr5.db", bytes));
        QProcess* child = Child(
            QStringLiteral("startup"),
            {"HOME=" + home.path(), "XDG_DATA_HOME=" + home.filePath(QStringLiteral("share"))});
        QVERIFY(child->waitForFinished(Slow));
        const QString output = QString::fromUtf8(child->readAllStandardOutput());
        QCOMPARE(child->exitCode(), 7); // the dialog's answer ends the program
        QVERIFY2(output.contains(QLatin1String("label ")), qPrintable(output));
        // The way out of a damaged database: a reset that keeps the file (not taken here).
        QVERIFY2(output.contains(QLatin1String("button Reset APP")), qPrintable(output));
        QVERIFY(ReadFile(folder + "/zr5.db") == bytes);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("zr5.db")});
        delete child;
    }
};

int main(int argc, char** argv)
{
    const QString child = qEnvironmentVariable("QUILLON_RECOVERY_CHILD");
    if (child == QLatin1String("downloads"))
        return DownloadsChild(argc, argv);
    if (child == QLatin1String("uploads"))
        return UploadsChild(argc, argv);
    if (child == QLatin1String("startup"))
        return StartupChild(argc, argv);
    if (child == QLatin1String("sql"))
        return SqlChild(argc, argv);
    QApplication app(argc, argv);
    TestRecovery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return Skips::ExitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_recovery.moc"
