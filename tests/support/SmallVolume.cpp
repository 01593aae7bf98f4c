#include "SmallVolume.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString FillerName = QStringLiteral(".filler");

} // namespace

SmallVolume::~SmallVolume()
{
    if (keeper && keeper->state() != QProcess::NotRunning) {
        keeper->kill();
        keeper->waitForFinished(5000);
    }
}

bool SmallVolume::Start(qint64 bytes)
{
    mountPoint = std::make_unique<QTemporaryDir>();
    if (!mountPoint->isValid()) {
        reason = QStringLiteral("no temporary folder for the mount point");
        return false;
    }
    keeper = std::make_unique<QProcess>();
    // The keeper mounts the volume in a namespace of its own and then only waits; `sleep`
    // replaces the shell, so its process id names the namespace. It ends with this process
    // even when a test crashes, and the volume with it.
    keeper->start(
        QStringLiteral("unshare"),
        {"--mount", "--propagation", "private", "setpriv", "--pdeathsig", "KILL", "sh", "-c",
         QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$0\" && echo mounted && exec sleep 3600")
             .arg(bytes),
         mountPoint->path()});
    if (!keeper->waitForStarted(5000)) {
        reason = QStringLiteral("unshare could not be started: ") + keeper->errorString();
        return false;
    }
    while (!keeper->canReadLine() && keeper->state() != QProcess::NotRunning)
        keeper->waitForReadyRead(5000);
    const QByteArray line = keeper->readLine().trimmed();
    if (line != "mounted") {
        keeper->waitForFinished(5000);
        reason = QStringLiteral("no tmpfs in a private mount namespace (unshare --mount and mount "
                                "need root): ")
            + QString::fromLocal8Bit(keeper->readAllStandardError()).trimmed();
        return false;
    }
    // Through the keeper's root this process must reach the new volume, not the folder under it.
    struct statvfs info;
    if (::statvfs(QFile::encodeName(Outside()).constData(), &info) != 0
        || qint64(info.f_blocks) * qint64(info.f_frsize) > bytes + 65536) {
        reason = QStringLiteral("the volume is not reachable through /proc/PID/root");
        return false;
    }
    return true;
}

QString SmallVolume::Inside(const QString& relative) const
{
    const QString root = mountPoint ? mountPoint->path() : QString();
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

QString SmallVolume::Outside(const QString& relative) const
{
    const qint64 pid = keeper ? keeper->processId() : 0;
    return QStringLiteral("/proc/%1/root").arg(pid) + Inside(relative);
}

QStringList SmallVolume::Arguments(const QString& program, const QStringList& arguments) const
{
    // Like the keeper, the program ends with this process: it would keep the volume otherwise.
    return QStringList {"--target", QString::number(keeper ? keeper->processId() : 0),
                        "--mount",  "--",
                        "setpriv",  "--pdeathsig",
                        "KILL",     program}
    + arguments;
}

qint64 SmallVolume::Available() const
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(Outside()).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

qint64 SmallVolume::Fill()
{
    const QByteArray path = QFile::encodeName(Outside(FillerName));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return -1;
    // Whole blocks first, then single bytes, so that not even the rest of a page is left.
    const QByteArray block(65536, 'F');
    qint64 length = 0;
    int failure = 0;
    for (const int size : {int(block.size()), 1}) {
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(size));
            if (n <= 0) {
                failure = errno;
                break;
            }
            length += n;
        }
    }
    ::close(fd);
    return failure == ENOSPC ? length : -1;
}

bool SmallVolume::Free()
{
    return QFile::remove(Outside(FillerName));
}
