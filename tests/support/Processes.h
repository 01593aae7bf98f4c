// Running the `quillon` tool (its commands, and `play` line by line) and ffmpeg from a test, as a
// publisher or a learner would on a terminal.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QtTest>

#include "Timeouts.h"

namespace Processes {

struct Run
{
    int code = -1; // -1: it crashed or did not end
    QString out, err;
};

// `quillon ARGS...`, waited for (5 minutes at most).
inline Run Tool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(QUILLON_TOOL), args);
    process.waitForFinished(300000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// `ffmpeg -nostdin -y -v error ARGS...`; false (its output in the test's log) when it failed.
inline bool Ffmpeg(const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList {QStringLiteral("-nostdin"), QStringLiteral("-y"),
                              QStringLiteral("-v"), QStringLiteral("error")}
                     + args);
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg %s: %s", qPrintable(args.join(QLatin1Char(' '))),
                 ffmpeg.readAll().constData());
        return false;
    }
    return true;
}

// What `quillon play` printed: one event per line ("Playing 7", "Caption 1000 3000 text", ...).
struct Play
{
    int exitCode = -1; // -1: it crashed or was stopped
    QStringList lines;
    QString errors;

    // The first number of every line of `event`, in order.
    QList<int> Values(const QString& event) const
    {
        QList<int> out;
        for (const QString& line : lines)
            if (line.startsWith(event + ' '))
                out.append(line.section(' ', 1, 1).toInt());
        return out;
    }
    // The first line of `event`; empty when there is none.
    QString First(const QString& event) const
    {
        for (const QString& line : lines)
            if (line.startsWith(event + ' '))
                return line;
        return QString();
    }
};

// `quillon play ARGS...`, killed when it has not ended in `timeoutMs` (scaled as Timeout does).
// `environment`, when given, is the child's (a private sound server's, SoundServer).
inline Play RunPlay(const QStringList& args, int timeoutMs = 60000,
                    const QProcessEnvironment& environment = QProcessEnvironment())
{
    Play play;
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLON_TOOL), QStringList {QStringLiteral("play")} + args);
    if (!process.waitForFinished(Timeout(timeoutMs))) {
        process.kill();
        process.waitForFinished();
    }
    play.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    play.lines = QString::fromUtf8(process.readAllStandardOutput())
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    play.errors = QString::fromUtf8(process.readAllStandardError());
    return play;
}

} // namespace Processes
