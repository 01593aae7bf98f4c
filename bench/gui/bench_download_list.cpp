// Fetches one lesson file through the download list alone, as the player's Downloads page does
// it (SDownloads and its worker SDownloader, a real SQLite database in a temporary folder, the
// row queued in the `downloads` table, the course in `courses`), and prints what the engine
// benchmark (scripts/bench-engine) measures:
//
//   downloaded BYTES MS  from switching the list on until the finished row left the list
//   first-bytes MS       from switching the list on until the file had its first bytes
//   cpu S                CPU time of the whole process over that span (getrusage)
//   thread NAME S        CPU time of each thread of the process at the end of the transfer
//
//   bench_download_list --host HOST/dl%1 --lid HEX --access HEX --cid HEX --size BYTES
//                       FOLDER LESSON
//
// HOST/dl%1 is the content host pattern (%1 = host number, no scheme), as the page's
// `contentHost`; FOLDER is the course's folder the file is written into (the file must not be
// complete there); --size is the lesson's media size without the file header.
#include "ProcessTimes.h"
#include "app/Startup.h"
#include "downloads/SDownloader.h"
#include "downloads/SDownloads.h"
#include "downloads/WDownload.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString host, lid, access, cid;
    int size = 0;
    QStringList pos;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--host"))
            host = next, ++i;
        else if (a == QLatin1String("--lid"))
            lid = next, ++i;
        else if (a == QLatin1String("--access"))
            access = next, ++i;
        else if (a == QLatin1String("--cid"))
            cid = next, ++i;
        else if (a == QLatin1String("--size"))
            size = next.toInt(), ++i;
        else
            pos << a;
    }
    const QByteArray mid = QByteArray::fromHex(pos.value(1).toLatin1());
    if (pos.size() != 2 || mid.size() != 12 || host.isEmpty() || size <= 0) {
        std::fprintf(stderr,
                     "usage: bench_download_list --host HOST/dl%%1 --lid HEX --access HEX "
                     "--cid HEX --size BYTES FOLDER LESSON\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid() || !Startup::OpenDatabase(dir.filePath(QStringLiteral("zr5.db")))) {
        std::fprintf(stderr, "bench_download_list: cannot open a database in %s\n",
                     qPrintable(dir.path()));
        return 2;
    }
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO courses (lid, cid, info, path) VALUES (?, ?, ?, ?)"));
    query.addBindValue(QByteArray::fromHex(lid.toLatin1()));
    query.addBindValue(QByteArray::fromHex(cid.toLatin1()));
    query.addBindValue(QJsonDocument(QJsonObject {{QStringLiteral("access"), access}})
                           .toJson(QJsonDocument::Compact));
    query.addBindValue(pos[0]);
    bool ok = query.exec();
    query.prepare(QStringLiteral(
        "INSERT INTO downloads (lid, cid, mid, low, size, name) VALUES (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(QByteArray::fromHex(lid.toLatin1()));
    query.addBindValue(QByteArray::fromHex(cid.toLatin1()));
    query.addBindValue(mid);
    query.addBindValue(0);
    query.addBindValue(size);
    query.addBindValue(QStringLiteral("Lesson"));
    ok = ok && query.exec();
    query.finish();
    if (!ok) {
        std::fprintf(stderr, "bench_download_list: cannot queue the lesson\n");
        return 2;
    }
    const QString file = QDir(pos[0]).filePath(QString::fromLatin1(mid.toHex()) + ".zarn");

    QElapsedTimer clock;
    double firstBytes = -1, downloaded = -1, cpu = 0;
    QString threads;
    int failures = 0;
    {
        SDownloads page; // not shown: the page's work without painting it
        page.contentHost = host;
        page.clock = [] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0)); };
        // The page is built at the program's start, long before a download: its worker's
        // thread and network manager are up when the list starts.
        QThread::msleep(300);
        app.processEvents();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &app, [&] {
            if (firstBytes < 0 && QFile(file).size() > 0)
                firstBytes = double(clock.nsecsElapsed()) / 1e6;
            if (page.Rows().isEmpty()) {
                downloaded = double(clock.nsecsElapsed()) / 1e6;
                watch.stop();
                QApplication::quit();
            } else if (page.Rows().first()->state > 0) {
                failures = page.Rows().first()->state;
                watch.stop();
                QApplication::quit();
            }
        });
        watch.start(1);
        const double cpuAtStart = ProcessTimes::CpuSeconds();
        clock.start();
        page.Set(0, 24); // switched on, inside its window: the queue starts
        app.exec();
        cpu = ProcessTimes::CpuSeconds() - cpuAtStart;
        threads = ProcessTimes::ThreadTimes();
    }
    if (failures) {
        std::fprintf(stderr, "bench_download_list: the row failed with code %d\n", failures);
        return 1;
    }
    std::printf("downloaded %lld %.1f\nfirst-bytes %.1f\ncpu %.3f\n%s",
                static_cast<long long>(QFile(file).size()), downloaded, firstBytes, cpu,
                qPrintable(threads));
    return 0;
}
