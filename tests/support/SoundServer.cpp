/*
 * Runs a PulseAudio daemon inside a temporary runtime folder, steers it with pactl, and records
 * what its default output plays with parec. Clients find the daemon through the variables that
 * Environment and Use set. The daemon detaches itself, so no QProcess stands for it: Kill and
 * Pause reach it through the pid file in the runtime folder. MonitorRecording holds a reference to
 * the server, so the server must outlive it, and it judges its progress by the size of the file
 * that parec writes.
 */
#include "SoundServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstring>

SoundServer::SoundServer()
{
    // XDG_RUNTIME_DIR must be accessible to its owner alone (mode 0700).
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

SoundServer::~SoundServer()
{
    // With no server running, Pid gives 0 and neither call sends a signal.
    Pause(false);
    Kill();
}

QProcessEnvironment SoundServer::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime.path() + QStringLiteral("/pulse"));
    // PULSE_SERVER takes precedence over the runtime folder: if it stayed set, clients would
    // connect to the server it names instead.
    env.remove(QStringLiteral("PULSE_SERVER"));
    return env;
}

void SoundServer::Use() const
{
    // Keep these three changes the same as in Environment. Children started later with the
    // inherited environment get them too.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", (runtime.path() + QStringLiteral("/pulse")).toLocal8Bit());
    qunsetenv("PULSE_SERVER");
}

bool SoundServer::Ctl(const QStringList& args, QString* out)
{
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(QStringLiteral("pactl"), args);
    // A server stopped by Pause does not answer, so pactl gets ten seconds. After that it is
    // killed and reaped, and the call counts as failed.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (out)
        *out = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool SoundServer::Start()
{
    QProcess daemon;
    QProcessEnvironment env = Environment();
    // Off the session bus: the suite's own server holds PulseAudio's bus name there.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + runtime.path() + QStringLiteral("/no-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    daemon.setProcessEnvironment(env);
    // With --daemonize the started process exits once the daemon is up or has failed, so its exit
    // code tells the outcome. -n skips the default startup script, which leaves only the modules
    // listed here, and the idle time of -1 keeps the server alive while no client is connected.
    daemon.start(
        QStringLiteral("pulseaudio"),
        {"--daemonize=true", "--exit-idle-time=-1", "-n", "--load=module-null-sink sink_name=null",
         "--load=module-null-sink sink_name=second", "--load=module-native-protocol-unix"});
    if (!daemon.waitForFinished(15000) || daemon.exitCode() != 0) {
        errors = QStringLiteral("pulseaudio did not start: ")
            + QString::fromUtf8(daemon.readAllStandardError());
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        // Setting the default output is also the probe: it succeeds only when the server takes
        // connections and knows "null".
        if (Ctl({QStringLiteral("set-default-sink"), QStringLiteral("null")}))
            return true;
        QThread::msleep(50);
    }
    errors = QStringLiteral("pulseaudio does not answer");
    return false;
}

qint64 SoundServer::Pid() const
{
    // Gives 0 when there is no pid file or its text is not a number; callers treat that as no
    // server.
    QFile file(runtime.path() + QStringLiteral("/pulse/pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

void SoundServer::Kill()
{
    const qint64 pid = Pid();
    // Signal 0 delivers nothing and only asks whether the process exists. Zero and negative
    // numbers must not get through, because kill would take them as process groups.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return;
    ::kill(pid_t(pid), SIGCONT);
    ::kill(pid_t(pid), SIGKILL);
    // The daemon is not a child of this process and cannot be waited for, so its end is polled:
    // 200 turns of 10 ms, about 2 seconds at most.
    for (int i = 0; i < 200 && ::kill(pid_t(pid), 0) == 0; ++i)
        QThread::msleep(10);
    // SIGKILL gives the daemon no chance to remove its pid file, and a stale one would lead a
    // later Pid to a process that is gone.
    QFile::remove(runtime.path() + QStringLiteral("/pulse/pid"));
}

bool SoundServer::Pause(bool paused)
{
    const qint64 pid = Pid();
    return pid > 0 && ::kill(pid_t(pid), paused ? SIGSTOP : SIGCONT) == 0;
}

bool SoundServer::UnloadSecond()
{
    QString modules;
    if (!Ctl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")},
             &modules))
        return false;
    // The first tab-separated field of a module line is its index, which unload-module takes. It
    // is looked up anew in each call because loading the module again gives it another index.
    for (const QString& line : modules.split('\n'))
        if (line.contains(QStringLiteral("sink_name=second")))
            return Ctl({QStringLiteral("unload-module"), line.section('\t', 0, 0)});
    return false;
}

bool SoundServer::LoadSecond()
{
    return Ctl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=second")});
}

QStringList SoundServer::StreamOutputs()
{
    QString sinks, inputs;
    if (!Ctl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &sinks)
        || !Ctl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")},
                &inputs))
        return {};
    // With a sink line "1, second" and a stream line "5, 1" (fields separated by tabs), the
    // stream's second field 1 leads to the name "second". A stream whose sink is not in the list
    // yields an empty name.
    QMap<QString, QString> names; // sink index -> name
    for (const QString& line : sinks.split('\n', Qt::SkipEmptyParts))
        names.insert(line.section('\t', 0, 0), line.section('\t', 1, 1));
    QStringList out;
    for (const QString& line : inputs.split('\n', Qt::SkipEmptyParts))
        out.append(names.value(line.section('\t', 1, 1)));
    return out;
}

bool SoundServer::Recording()
{
    QString outputs;
    return Ctl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")},
               &outputs)
        && !outputs.trimmed().isEmpty();
}

MonitorRecording::MonitorRecording(SoundServer& server, const QString& file)
    : server(server)
    , file(file)
{
}

MonitorRecording::~MonitorRecording()
{
    if (parec.state() != QProcess::NotRunning) {
        parec.kill();
        parec.waitForFinished(5000);
    }
}

bool MonitorRecording::Start()
{
    parec.setProcessEnvironment(server.Environment());
    // Small fragments: samples reach the file within tens of milliseconds, and ending the
    // recording loses no more than that.
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("-d"), QStringLiteral("null.monitor"),
                 QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(Rate),
                 QStringLiteral("--channels=%1").arg(Channels), QStringLiteral("--latency-msec=20"),
                 QStringLiteral("--raw"), file});
    if (!parec.waitForStarted(10000))
        return false;
    // Connected, and the server delivers: the output is recorded from here on.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        // Both are needed: a stream can be connected before its first samples have reached the
        // file.
        if (server.Recording() && Bytes() > 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool MonitorRecording::Stop(double tailSeconds)
{
    // Stop(0.5) waits for 24000 more frames of 2 channels with 4 bytes each, 192000 bytes. The
    // cast comes before the multiplication so that the tail is a whole number of frames.
    const qint64 until = Bytes() + qint64(tailSeconds * Rate) * Channels * 4;
    QElapsedTimer waited;
    waited.start();
    // The time limit grows with the tail, since recording runs in real time; 20 seconds are the
    // allowance for a slow machine.
    while (Bytes() < until && waited.elapsed() < 20000 + tailSeconds * 1000)
        QThread::msleep(20);
    const bool complete = Bytes() >= until;
    parec.terminate();
    return parec.waitForFinished(10000) && complete;
}

qint64 MonitorRecording::Bytes() const
{
    return QFileInfo(file).size();
}

QVector<float> MonitorRecording::Samples() const
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    // The division drops an incomplete sample at the end: 10 bytes give 2 floats.
    QVector<float> samples(int(bytes.size() / 4));
    std::memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 4);
    return samples;
}
