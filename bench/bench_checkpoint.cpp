// The cost of a lesson checkpoint (ProgressStore::Save) under each journal setting of SQLite,
// side by side in one run (results in docs/benchmarks.md):
//
//   bench_checkpoint [--checkpoints N] [FOLDER]
//
// Settings: the player's (rollback journal DELETE, synchronous FULL), the reference; TRUNCATE;
// PERSIST; WAL with synchronous NORMAL and FULL; DELETE with synchronous NORMAL.
// Each setting gets its own database in a fresh folder under FOLDER (default /var/tmp), made
// with the player's own schema (Database::Open, Database::CreateOrUpgrade) and seeded like a
// used library. Each one is held by its own worker process (this program with --worker), so
// that every connection stays open across checkpoints as the player's does, and so that the
// worker's /proc/self/io and its fsync count belong to that setting alone. The parent asks the
// workers for one checkpoint each in turn, starting each round with the next setting
// (ABCDE, BCDEA, ...), so that the load of the shared machine falls on all of them alike.
//
// A checkpoint is what the window stores every 10 s of playback: resume point, watched parts
// and pending viewing report of a lesson played for N * 10 s (default 360: one hour), with a
// skip forward every 90 s, so that the report grows from about 40 to about 200 bytes and the
// watched parts from 8 to about 320. Per setting: wall time of ProgressStore::Save on the
// calling thread (the time the interface thread is held; median, 95th percentile, max), its
// thread CPU time, fsync and fdatasync calls, and the bytes the worker caused to be written to
// storage during the checkpoints (/proc/self/io write_bytes less cancelled_write_bytes: pages
// made dirty, counted once per page while it stays dirty; the file system's own journal is
// not included).
#include "base/Database.h"
#include "library/ProgressStore.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <iostream>
#include <random>
#include <string>
#include <sys/vfs.h>
#include <time.h>
#include <vector>

namespace {

std::atomic<long> syncCalls {0};

} // namespace

// SQLite's unix file layer calls these straight from libc; this executable's definitions come
// first in symbol lookup (ENABLE_EXPORTS), so each worker counts the syncs of its checkpoints.
extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++syncCalls;
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    ++syncCalls;
    return real(fd);
}

namespace {

struct Setting
{
    const char* name;
    const char* journal; // nullptr: SQLite's default, as the player opens the file
    const char* synchronous;
};

const Setting Settings[] = {
    {"DELETE, FULL (default)", nullptr, nullptr},
    {"TRUNCATE, FULL", "TRUNCATE", nullptr},
    {"PERSIST, FULL", "PERSIST", nullptr},
    {"WAL, NORMAL", "WAL", "NORMAL"},
    {"WAL, FULL", "WAL", "FULL"},
    // The only lighter setting that is the connection's alone (WAL is stored in the file).
    {"DELETE, NORMAL", nullptr, "NORMAL"},
};
constexpr int SettingCount = int(sizeof(Settings) / sizeof(Settings[0]));

int64_t Nanos(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// write_bytes less cancelled_write_bytes of this process.
int64_t WrittenBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    int64_t written = 0, cancelled = 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes:"))
            written = line.mid(12).trimmed().toLongLong();
        else if (line.startsWith("cancelled_write_bytes:"))
            cancelled = line.mid(22).trimmed().toLongLong();
    }
    return written - cancelled;
}

QByteArray Id(std::mt19937& random)
{
    QByteArray id(12, '\0');
    for (char& c : id)
        c = char(random() & 0xff);
    return id;
}

QByteArray Spans(std::mt19937& random, int count)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    qint32 at = 0;
    for (int i = 0; i < count; i++) {
        at += qint32(random() % 300);
        const qint32 end = at + 10 + qint32(random() % 600);
        stream << at << end;
        at = end + 1;
    }
    return bytes;
}

// A library used for a while: 12 courses with their documents, a few hundred lessons with a
// resume point and watched parts, downloads, some reports waiting to be sent, notes.
bool Seed()
{
    std::mt19937 random(20261216);
    QSqlDatabase db = QSqlDatabase::database();
    if (!db.transaction())
        return false;
    QSqlQuery q;
    bool ok = true;
    auto run = [&](const QString& sql, const QVariantList& values) {
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec() && ok;
    };
    const QByteArray lid = Id(random);
    run(QStringLiteral("INSERT INTO licenses (lid, user, info) VALUES (?, ?, ?)"),
        {lid, Id(random), QStringLiteral("{\"name\":\"learner\"}")});
    for (int c = 0; c < 12; c++) {
        const QByteArray cid = Id(random);
        QByteArray document(40000 + int(random() % 40000), '\0');
        for (char& ch : document)
            ch = char('a' + random() % 26);
        run(QStringLiteral("INSERT INTO courses (lid, cid, data, info, path, sync, star, last) "
                           "VALUES (?, ?, ?, ?, ?, 0, 0, ?)"),
            {lid, cid, document, QStringLiteral("{\"title\":\"course\"}"),
             QStringLiteral("/home/learner/Courses/%1").arg(c), c});
        for (int m = 0; m < 35; m++) {
            const QByteArray mid = Id(random);
            run(QStringLiteral("INSERT INTO metas (id, key, num) VALUES (?, 0, ?)"),
                {mid, int(random() % 3000)});
            run(QStringLiteral("INSERT INTO watched (lid, cid, mid, spans, last) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {lid, cid, mid, Spans(random, 1 + int(random() % 12)), qint64(m)});
            if (m % 3 == 0)
                run(QStringLiteral("INSERT INTO downloads (lid, cid, mid, low, size, name) "
                                   "VALUES (?, ?, ?, 0, ?, ?)"),
                    {lid, cid, mid, qint64(random() % 400000000), QStringLiteral("lesson.zarn")});
        }
        for (int n = 0; n < 5; n++)
            run(QStringLiteral(
                    "INSERT INTO notes (lid, cid, mid, time, text) VALUES (?, ?, ?, ?, ?)"),
                {lid, cid, Id(random), int(random() % 3000),
                 QStringLiteral("A note of the learner about this part of the lesson.")});
    }
    for (int u = 0; u < 30; u++)
        run(QStringLiteral("INSERT INTO uploads (body) VALUES (?)"),
            {QByteArray(QByteArray(38, 'r') + Spans(random, 1 + int(random() % 40)))});
    return ok && db.commit();
}

// The state of checkpoint `i` of a lesson played from its start: 10 s of playback per
// checkpoint, a skip of 30 s every 9 checkpoints (a new stretch of the report and of the
// watched parts).
ProgressStore::State Checkpoint(int i, const QByteArray& lid, const QByteArray& cid,
                                const QByteArray& mid)
{
    ProgressStore::State state;
    state.id = mid;
    state.lid = lid;
    state.cid = cid;
    QByteArray report = mid;
    QDataStream stream(&report, QIODevice::Append);
    int start = 0, position = 0;
    for (int k = 1; k <= i + 1; k++) {
        position += 10;
        if (k % 9 == 0 || k == i + 1) {
            state.watched.Add(start, position);
            stream << qint16(std::lround(start * 0.2)) << qint16(std::lround(position * 0.2));
            if (k % 9 == 0) {
                position += 30;
                start = position;
            }
        }
    }
    state.position = position;
    // Framed as the window frames a viewing report: kind, version, owner, course, report.
    state.record = QByteArray(1, char(110)) + char(2) + lid + cid + report;
    return state;
}

QString Pragma(const char* name)
{
    QSqlQuery q;
    return q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) && q.next()
        ? q.value(0).toString()
        : QStringLiteral("?");
}

// One setting's database, driven over stdin/stdout by the parent.
int Worker(int setting, const QString& file)
{
    if (!Database::Open(file)) {
        std::cerr << "bench_checkpoint: cannot open " << file.toStdString() << "\n";
        return 1;
    }
    Database::CreateOrUpgrade();
    if (!Seed()) {
        std::cerr << "bench_checkpoint: seeding failed\n";
        return 1;
    }
    const Setting& s = Settings[setting];
    {
        QSqlQuery q; // finished before the checkpoints: an active statement blocks a commit
        if (s.journal)
            q.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(s.journal)));
        if (s.synchronous)
            q.exec(QStringLiteral("PRAGMA synchronous=%1").arg(QLatin1String(s.synchronous)));
    }
    static const char* const syncNames[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
    const int sync = Pragma("synchronous").toInt();
    std::cout << "ready " << Pragma("journal_mode").toStdString() << " "
              << (sync >= 0 && sync < 4 ? syncNames[sync] : "?") << std::endl;

    const QByteArray lid(12, 'L'), cid(12, 'C'), mid(12, 'M');
    const int64_t writtenBefore = WrittenBytes();
    const long syncsBefore = syncCalls;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("c ", 0) == 0) {
            const ProgressStore::State state = Checkpoint(std::stoi(line.substr(2)), lid, cid, mid);
            const int64_t wall = Nanos(CLOCK_MONOTONIC), cpu = Nanos(CLOCK_THREAD_CPUTIME_ID);
            QSqlError error;
            const bool saved = ProgressStore::Save(state, &error);
            const int64_t wallNs = Nanos(CLOCK_MONOTONIC) - wall;
            const int64_t cpuNs = Nanos(CLOCK_THREAD_CPUTIME_ID) - cpu;
            if (!saved) {
                std::cerr << "bench_checkpoint: " << error.text().toStdString() << "\n";
                return 1;
            }
            std::cout << wallNs << " " << cpuNs << std::endl;
        } else {
            // The end: what the checkpoints wrote, and the files they left.
            const int64_t written = WrittenBytes() - writtenBefore;
            const long syncs = syncCalls - syncsBefore;
            // The report as stored: the last checkpoint's, whole.
            const QByteArray pending = ProgressStore::Pending(mid);
            auto size = [&](const char* suffix) {
                return QFileInfo(file + QLatin1String(suffix)).size();
            };
            std::cout << written << " " << syncs << " " << pending.size() << " " << size("") << " "
                      << std::max(size("-wal"), size("-journal")) << std::endl;
            return 0;
        }
    }
    return 1;
}

struct Result
{
    QString journal, synchronous;
    std::vector<double> wallMs, cpuMs;
    int64_t written = 0;
    long syncs = 0;
    int reportBytes = 0;
    int64_t fileBytes = 0, sideBytes = 0;
};

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

QString FileSystem(const QString& folder)
{
    struct statfs fs
    {
    };
    if (statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return QStringLiteral("?");
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:
        return QStringLiteral("ext4");
    case 0x58465342UL:
        return QStringLiteral("xfs");
    case 0x9123683EUL:
        return QStringLiteral("btrfs");
    case 0x01021994UL:
        return QStringLiteral("tmpfs");
    case 0x794C7630UL:
        return QStringLiteral("overlayfs");
    default:
        return QStringLiteral("0x") + QString::number(static_cast<unsigned long>(fs.f_type), 16);
    }
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
        ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
        : QStringLiteral("?");
}

bool ReadLine(QProcess& worker, QByteArray* line)
{
    while (!worker.canReadLine())
        if (!worker.waitForReadyRead(30000))
            return false;
    *line = worker.readLine().trimmed();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--worker"))
        return Worker(args[1].toInt(), args[2]);

    QTextStream out(stdout), err(stderr);
    int checkpoints = 360;
    QString parent = QStringLiteral("/var/tmp");
    for (int i = 0; i < args.size(); i++) {
        if (args[i] == QLatin1String("--checkpoints") && i + 1 < args.size())
            checkpoints = args[++i].toInt();
        else if (!args[i].startsWith(QLatin1Char('-')))
            parent = args[i];
        else
            checkpoints = 0;
    }
    if (checkpoints < 1) {
        err << "usage: bench_checkpoint [--checkpoints N] [FOLDER]\n";
        return 2;
    }
    QTemporaryDir folder(parent + QLatin1String("/bench_checkpoint-XXXXXX"));
    if (!folder.isValid()) {
        err << "bench_checkpoint: cannot make a folder in " << parent << "\n";
        return 1;
    }
    out << "folder " << folder.path() << " (" << FileSystem(folder.path()) << "), load average "
        << LoadAverage() << ", " << checkpoints << " checkpoints\n";
    out.flush();

    std::vector<QProcess*> workers;
    std::vector<Result> results(SettingCount);
    auto stopAll = [&] {
        for (QProcess* w : workers) {
            w->kill();
            w->waitForFinished();
            delete w;
        }
        workers.clear();
    };
    for (int s = 0; s < SettingCount; s++) {
        auto* worker = new QProcess;
        worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker->start(app.applicationFilePath(),
                      {QStringLiteral("--worker"), QString::number(s),
                       folder.path() + QStringLiteral("/zr5-%1.db").arg(s)});
        workers.push_back(worker);
        QByteArray line;
        if (!ReadLine(*worker, &line) || !line.startsWith("ready ")) {
            err << "bench_checkpoint: worker " << s << " did not start\n";
            stopAll();
            return 1;
        }
        const QList<QByteArray> words = line.split(' ');
        results[size_t(s)].journal = QString::fromLatin1(words.value(1)).toUpper();
        results[size_t(s)].synchronous = QString::fromLatin1(words.value(2));
    }

    const int64_t start = Nanos(CLOCK_MONOTONIC);
    for (int i = 0; i < checkpoints; i++) {
        for (int k = 0; k < SettingCount; k++) {
            const int s = (i + k) % SettingCount;
            QProcess& worker = *workers[size_t(s)];
            worker.write(QByteArray("c ") + QByteArray::number(i) + '\n');
            QByteArray line;
            if (!ReadLine(worker, &line)) {
                err << "bench_checkpoint: " << Settings[s].name << ": checkpoint " << i
                    << " failed\n";
                stopAll();
                return 1;
            }
            const QList<QByteArray> words = line.split(' ');
            results[size_t(s)].wallMs.push_back(words.value(0).toDouble() / 1e6);
            results[size_t(s)].cpuMs.push_back(words.value(1).toDouble() / 1e6);
        }
    }
    const double seconds = double(Nanos(CLOCK_MONOTONIC) - start) / 1e9;
    for (int s = 0; s < SettingCount; s++) {
        QProcess& worker = *workers[size_t(s)];
        worker.write("q\n");
        QByteArray line;
        if (!ReadLine(worker, &line)) {
            err << "bench_checkpoint: " << Settings[s].name << " did not finish\n";
            stopAll();
            return 1;
        }
        const QList<QByteArray> words = line.split(' ');
        Result& r = results[size_t(s)];
        r.written = words.value(0).toLongLong();
        r.syncs = words.value(1).toLong();
        r.reportBytes = words.value(2).toInt();
        r.fileBytes = words.value(3).toLongLong();
        r.sideBytes = words.value(4).toLongLong();
        worker.waitForFinished();
    }
    stopAll();

    // One hour of playback is 360 checkpoints at one every 10 s.
    const double perHour = 360.0 / double(checkpoints);
    auto ms = [](double v) -> QString {
        return QString::number(v, 'f', v < 10 ? 2 : 1) + QStringLiteral(" ms");
    };
    auto kib = [](double v) -> QString {
        return QString::number(v / 1024.0, 'f', 1) + QStringLiteral(" KiB");
    };
    auto mib = [](double v) -> QString {
        return QString::number(v / 1048576.0, 'f', 2) + QStringLiteral(" MiB");
    };
    auto ratio = [](double v, double ref) -> QString { return QString::number(v / ref, 'f', 2); };
    const Result& ref = results[0];
    const double refMedian = Percentile(ref.wallMs, 0.5), refP95 = Percentile(ref.wallMs, 0.95);
    const double refBytes = double(ref.written);
    out << "checkpoints took " << QString::number(seconds, 'f', 1) << " s; load average "
        << LoadAverage() << "; last report " << ref.reportBytes << " bytes\n\n";
    out << "| setting | read back | median | p95 | max | median / ref | p95 / ref | CPU median | "
           "syncs per checkpoint | written per checkpoint | written per hour | written / ref "
           "| file, journal or WAL after |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    bool defaultMeets = false;
    for (int s = 0; s < SettingCount; s++) {
        const Result& r = results[size_t(s)];
        const double median = Percentile(r.wallMs, 0.5), p95 = Percentile(r.wallMs, 0.95);
        if (s == 0)
            defaultMeets = median < 16 && p95 < 16;
        out << "| " << Settings[s].name << " | " << r.journal << ", " << r.synchronous << " | "
            << ms(median) << " | " << ms(p95) << " | "
            << ms(*std::max_element(r.wallMs.begin(), r.wallMs.end())) << " | "
            << ratio(median, refMedian) << " | " << ratio(p95, refP95) << " | "
            << ms(Percentile(r.cpuMs, 0.5)) << " | "
            << QString::number(double(r.syncs) / checkpoints, 'f', 1) << " | "
            << kib(double(r.written) / checkpoints) << " | " << mib(double(r.written) * perHour)
            << " | " << ratio(double(r.written), refBytes) << " | " << kib(double(r.fileBytes))
            << ", " << kib(double(r.sideBytes)) << " |\n";
    }
    out << "\ndefault (DELETE, FULL) under 16 ms at the median and p95: "
        << (defaultMeets ? "yes" : "no") << "\n";
    return 0;
}
