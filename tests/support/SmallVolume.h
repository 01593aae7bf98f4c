// A small real filesystem for tests: a tmpfs of a few MiB, mounted in a private mount namespace
// that a `sleep` process of its own keeps alive, so that several programs in a row can write
// to the same volume and this machine's own mounts are never touched.
//
//   SmallVolume volume;
//   if (!volume.Start(4 * 1048576))
//       QUILLON_SKIP(Precondition::Namespaces, volume.Reason()); // not root, no tmpfs (Skip.h)
//   QProcess play;                                     // a program that sees the volume:
//   play.start(SmallVolume::Program(), volume.Arguments(QUILLON_TOOL, {"play", ...}));
//   WriteFile(volume.Outside("c1/notes"), bytes);      // this process sees it as well
//   volume.Fill();                                     // no byte left
//   volume.Free();                                     // the filler is gone again
//
// Inside() is the mount point as the programs in the namespace name it; Outside() is the same
// folder reached from this process through the keeper's /proc root. The destructor ends the
// keeper, which unmounts the volume with the namespace; the keeper and every program started
// through Arguments also end when this process dies (a crashed test leaves no volume behind).
//
// Thread rule: one SmallVolume is used from one thread (the test's).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class SmallVolume
{
public:
    SmallVolume() = default;
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    // Mounts a tmpfs of `bytes` (whole pages). False, with Reason(), when this machine does not
    // allow it: the caller skips.
    bool Start(qint64 bytes);
    QString Reason() const { return reason; }

    // A path on the volume as the programs started through Arguments see it.
    QString Inside(const QString& relative = QString()) const;
    // The same path as this process reaches it.
    QString Outside(const QString& relative = QString()) const;

    // The program and arguments that run `program` with `arguments` in the volume's namespace.
    static QString Program() { return QStringLiteral("nsenter"); }
    QStringList Arguments(const QString& program, const QStringList& arguments) const;

    // Bytes free on the volume (statvfs), -1 when it cannot be asked.
    qint64 Available() const;
    // Writes a filler file until the volume has no room left; returns its length, -1 when a
    // write failed for another reason than a full volume.
    qint64 Fill();
    // Removes the filler.
    bool Free();

private:
    std::unique_ptr<QTemporaryDir> mountPoint;
    std::unique_ptr<QProcess> keeper;
    QString reason;
};
