/*
 * Takes running totals from the kernel, getrusage for the process and /proc/self/task for its live
 * threads, so a span is the difference of two readings.
 */
#include "ProcessTimes.h"

#include <QDir>
#include <QFile>
#include <sys/resource.h>

double ProcessTimes::CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString ProcessTimes::ThreadTimes()
{
    QString out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        // A thread that ended after the listing is left out.
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        // Keeps the line at three space-separated fields.
        const QString name = QString::fromUtf8(comm.readAll().trimmed()).replace(' ', '_');
        // The first field is nanoseconds on the CPU: 1500000000 prints as 1.500.
        const double ns = stat.readAll().split(' ').value(0).toDouble();
        out += QStringLiteral("thread %1 %2\n").arg(name).arg(ns / 1e9, 0, 'f', 3);
    }
    return out;
}
