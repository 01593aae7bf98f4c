// Running the `quillon` tool and ffmpeg from a test, as a publisher would on a terminal.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QtTest>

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

} // namespace Processes
