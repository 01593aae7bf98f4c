#include "FreeSpace.h"

#include <QFileInfo>
#include <QStorageInfo>

qint64 FreeSpace::Query(const QString& path, QString* name) const
{
    // The file exists (the run has just opened it), so its folder names the volume.
    QStorageInfo storage(QFileInfo(path).absolutePath());
    if (name)
        *name = storage.displayName();
    return storage.bytesAvailable();
}

static const FreeSpace realSpace;
static const FreeSpace* installed = nullptr;

const FreeSpace* FreeSpace::Current()
{
    return installed ? installed : &realSpace;
}

void FreeSpace::Install(const FreeSpace* space)
{
    installed = space;
}
