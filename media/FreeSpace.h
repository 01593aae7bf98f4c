// The free-space query of the disk volume that holds a file. A seam: the downloader asks
// through this class so that a test can present a full volume without filling a disk.
#pragma once

#include <QString>

class FreeSpace
{
public:
    virtual ~FreeSpace() = default;

    // Free bytes available to the user on the volume holding `path`; `name` gets the volume's
    // display name.
    virtual qint64 Query(const QString& path, QString* name) const;

    // The process-wide instance the downloader uses; Install replaces it (tests), nullptr
    // restores the real query. Not thread-safe: install before a run starts.
    static const FreeSpace* Current();
    static void Install(const FreeSpace* space);

    // A volume that reports a fixed number of free bytes (`quillon play --free`, tests).
    class Fixed;
};

class FreeSpace::Fixed : public FreeSpace
{
public:
    explicit Fixed(qint64 bytes, QString name = QStringLiteral("Test"))
        : bytes(bytes)
        , name(std::move(name))
    {
    }
    qint64 Query(const QString&, QString* volume) const override
    {
        if (volume)
            *volume = name;
        return bytes;
    }

private:
    qint64 bytes;
    QString name;
};
