// `quillon serve`: the local application, content and help server over course folders.
#include "Command.h"
#include "CourseServer.h"
#include "UploadStore.h"

#include "BuildSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Set by the signal handler and by the parent check in RunServe, and read by the poll timer there.
std::atomic<bool> quitRequested {false};

// Only sets the flag, because a signal can interrupt code at nearly any point, where calling into
// Qt would not be allowed.
void OnSignal(int)
{
    quitRequested = true;
}

// Checks the arguments, opens the store, configures the server, binds, and then runs the event
// loop until a quit is requested. Returns 2 for bad arguments or a bad fault file, 1 when the
// folder, store, log or address cannot be used. The application object must already exist, since
// the timer and exec depend on it.
int RunServe(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves course folders to the player."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(
        QStringLiteral("root"),
        QStringLiteral("Folder holding the course folders, or one course folder."),
        QStringLiteral("DIR"), QStringLiteral("."));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one."),
                                        QStringLiteral("N"), QString::number(QUILLON_SERVER_PORT));
    const QCommandLineOption bindOption(QStringLiteral("bind"),
                                        QStringLiteral("Address to listen on."),
                                        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption controlOption(
        QStringLiteral("control"),
        QStringLiteral(
            "Enable the /_control/ endpoints (faults, log, settings, uploads) for tests."));
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("The server's upload store; default DIR/.quillon-serve.db."),
        QStringLiteral("FILE"));
    const QCommandLineOption logOption(
        QStringLiteral("log"),
        QStringLiteral("Also append the request log to FILE, one JSON object a line."),
        QStringLiteral("FILE"));
    const QCommandLineOption faultsOption(
        QStringLiteral("faults"),
        QStringLiteral("Start with the fault rules of FILE (a JSON array)."),
        QStringLiteral("FILE"));
    const QCommandLineOption versionsOption(QStringLiteral("versions"),
                                            QStringLiteral("Answer of the update check."),
                                            QStringLiteral("MIN-NEWEST"), QStringLiteral("33-33"));
    const QCommandLineOption waitOption(
        QStringLiteral("exam-wait"),
        QStringLiteral("Fixed x-wait seconds for an exam (repeatable)."),
        QStringLiteral("EXAMID=SECONDS"));
    const QCommandLineOption parentOption(
        QStringLiteral("exit-with-parent"),
        QStringLiteral("End when the process that started it ends, however it ends (tests)."));
    parser.addOptions({rootOption, portOption, bindOption, controlOption, dbOption, logOption,
                       faultsOption, versionsOption, waitOption, parentOption});
    // parse treats the first element as the program name, so one is put in front of args. Unlike
    // process, it reports errors back instead of ending the program, which leaves the exit code to
    // this function.
    if (!parser.parse(QStringList {QStringLiteral("quillon serve")} + args)) {
        err << "quillon serve: " << parser.errorText() << "\n";
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << "quillon serve: unexpected argument " << parser.positionalArguments().first()
            << "\n";
        return 2;
    }
    const QString root = QDir(parser.value(rootOption)).absolutePath();
    if (!QDir(root).exists()) {
        err << "quillon serve: no folder " << root << "\n";
        return 1;
    }
    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    // toInt gives 0 for text that is not a number, and 0 is a valid request for a free port, so ok
    // has to be tested too.
    if (!ok || port < 0 || port > 65535) {
        err << "quillon serve: bad port " << parser.value(portOption) << "\n";
        return 2;
    }

    // Declared before the server, which receives a pointer to it; locals are destroyed in reverse
    // order, so the store outlives the server.
    UploadStore store;
    QString error;
    const QString db = parser.isSet(dbOption)
        ? parser.value(dbOption)
        : QDir(root).filePath(QStringLiteral(".quillon-serve.db"));
    if (!store.Open(db, &error)) {
        err << "quillon serve: cannot open " << db << ": " << error << "\n";
        return 1;
    }
    CourseServer server(root, &store);
    server.EnableControl(parser.isSet(controlOption));
    if (!server.SetVersions(parser.value(versionsOption))) {
        err << "quillon serve: --versions needs MIN-NEWEST, for example 33-34\n";
        return 2;
    }
    for (const QString& wait : parser.values(waitOption)) {
        const QStringList parts = wait.split(QLatin1Char('='));
        bool number = false;
        // value(1) yields an empty string when there is no "=", which makes the conversion fail
        // instead of reading past the list. An argument with two "=" signs splits into three parts
        // and is refused by the size test.
        const int seconds = parts.value(1).toInt(&number);
        if (parts.size() != 2 || !CourseFolder::IsHex(parts[0].toLower(), 24) || !number
            || seconds < 0) {
            err << "quillon serve: --exam-wait needs EXAMID=SECONDS, got " << wait << "\n";
            return 2;
        }
        server.SetExamWait(parts[0].toLatin1(), seconds);
    }
    if (parser.isSet(logOption) && !server.log.OpenFile(parser.value(logOption))) {
        err << "quillon serve: cannot write " << parser.value(logOption) << "\n";
        return 1;
    }
    if (parser.isSet(faultsOption)) {
        QFile file(parser.value(faultsOption));
        // A file that cannot be opened leaves a null document, which the isArray test below
        // refuses just like content that is not an array. The rules are handed to the server only
        // if that test passes, so error is used only for a failure reported by Set.
        const QJsonDocument rules = file.open(QIODevice::ReadOnly)
            ? QJsonDocument::fromJson(file.readAll())
            : QJsonDocument();
        if (!rules.isArray() || !server.faults.Set(rules.array(), &error)) {
            err << "quillon serve: bad fault file " << file.fileName() << ": "
                << (rules.isArray() ? error : QStringLiteral("not a JSON array")) << "\n";
            return 2;
        }
    }

    QStringList problems;
    // Courses that cannot be used are reported and skipped; they do not stop the server from
    // starting.
    const auto courses = server.Courses(&problems);
    for (const QString& problem : problems)
        err << "quillon serve: skipping " << problem << "\n";
    err.flush();

    // Returns the port actually bound, which matters when 0 was asked for; a result of 0 means
    // failure, with the reason in error.
    const int bound = server.Bind(parser.value(bindOption), port, &error);
    if (bound == 0) {
        err << "quillon serve: " << error << "\n";
        return 1;
    }
    // Peers that go away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Installed before the parent-death request below, so that the SIGTERM it sends ends in the
    // normal shutdown and not in the default action of killing the process.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (parser.isSet(parentOption)) {
        // A test killed by a crash or a sanitizer report cannot stop its server, which would
        // then hold its port for the tests after it.
        const pid_t parent = getppid();
        // The kernel sends this signal only for a parent that ends after the call. Comparing the
        // parent's id before and after catches one that ended in between, when this process has
        // already been given a new parent.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            quitRequested = true; // the parent ended before the request took hold
    }
    server.Start();
    for (const CourseFolder& course : courses)
        out << "course " << course.lid.toHex() << "/" << course.cid.toHex() << " "
            << course.info.value(QLatin1String("name")).toString() << "\n";
    // Tests read this line to learn the port.
    out << "listening on http://" << parser.value(bindOption) << ":" << bound << "\n";
    // The event loop below runs for the server's whole life, so without a flush a reader on a pipe
    // could wait indefinitely for the port line.
    out.flush();

    // Carries the request from the signal handler into the event loop, where quit may be called. A
    // signal is noticed after about 100 ms at most while the loop is idle, and a flag set before
    // exec is picked up by the first tick.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (quitRequested)
            QCoreApplication::quit();
    });
    poll.start(100);
    QCoreApplication::exec();
    // Reached once the loop has ended, while the store and the server are both still alive.
    server.Stop();
    return 0;
}

const Command
    serve("serve",
          "serve [--root DIR] [--port N] [--control] ...   local course server (see --help)",
          &RunServe);

} // namespace
