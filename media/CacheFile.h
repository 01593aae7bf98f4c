// The lesson cache file: a header of HZ[version] bytes
// whose first byte is the version (0 to 3), then the zarn container.
//
// The player interprets only the version byte. Files made by `quillon pack` are version 3
// (184 bytes) and fill the rest with a magic, the media size and the duration (see
// docs/zarn.md); other writers may leave it zero.
//
// CacheReader opens a cache file, or a bare container, through the zarn demuxer over a custom
// read-only byte stream of 131072 bytes, the same path the player's byte source takes
// (the decoder run's open step). The tools, tests and benchmarks use it; the player has its own
// byte source (media/Decoder).
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <mutex>

struct AVFormatContext;
struct AVIOContext;
class QIODevice;

// Header length by version: 186, 184, 186, 184 for versions 0 to 3 (the player's file-scope
// table; use this one rather than a copy).
inline constexpr int HZ[4] = {186, 184, 186, 184};

namespace CacheFile {

constexpr int Version = 3; // the version of every new file
constexpr int HeaderSize = 184; // HZ[3]
constexpr int MaxHeaderSize = 186; // the decoder reads this many bytes of header
constexpr int MinHeaderSize = 184; // the shortest header of any version
inline constexpr char Magic[4] = {'Q', 'Z', 'R', 'N'}; // bytes 1 to 4 of a header made by quillon

// HZ[version], or -1 when the version is not 0 to 3.
int HeaderLength(int version);

// What the first bytes of a file say.
struct Header
{
    bool bare = false; // the file is a bare container (it starts with "mp4s")
    int version = -1; // header version 0..3 (-1 for a bare container)
    int length = 0; // header length: HZ[version], 0 for a bare container
    bool quillon = false; // bytes 1..4 hold Magic (a version-3 header made by quillon)
    qint64 mediaSize = -1; // container size recorded by quillon, else -1
    int duration = -1; // duration in whole seconds recorded by quillon, else -1
};

// The 184-byte version-3 header:
//   0     1  version (3)
//   1     4  Magic "QZRN"
//   5     8  media size, big-endian: the container's length in bytes
//   13    4  duration, big-endian: whole seconds (the container's D)
//   17  167  zero
QByteArray MakeHeader(qint64 mediaSize, int durationSeconds);

// Reads a header from the first bytes of a file. False when `head` is shorter than the
// header it announces or its first byte is neither "m" of "mp4s" nor a version 0 to 3.
bool ParseHeader(const QByteArray& head, Header* header);

} // namespace CacheFile

// A cache file or bare container opened with the zarn demuxer over a custom byte stream.
class CacheReader
{
public:
    static constexpr int BufferSize = 131072; // the player's byte-stream buffer

    CacheReader();
    ~CacheReader();
    CacheReader(const CacheReader&) = delete;
    CacheReader& operator=(const CacheReader&) = delete;

    // Opens a file: its header (or none, for a bare container), then the container.
    // With `lock` the file may be one being filled (the engine's downloader's file mutex): every
    // positioning plus read takes the lock, reads go unbuffered and end where the file ends on
    // disk, and the container's size is the one the header records when it records one.
    bool Open(const QString& path, QString* error, std::mutex* lock = nullptr);
    // Opens container bytes held in memory (no cache-file header). With knownSize false the
    // byte stream cannot tell its size (AVSEEK_SIZE fails), to test that path.
    bool OpenContainer(const QByteArray& container, QString* error, bool knownSize = true);
    void Close();

    AVFormatContext* format() const { return fmt; }
    const CacheFile::Header& header() const { return head; }
    qint64 containerSize() const { return size; }
    // The result of avformat_open_input (0, or the demuxer's negative error).
    int openResult() const { return result; }

private:
    bool OpenDevice(QString* error);
    static int Read(void* opaque, uint8_t* buf, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    std::unique_ptr<QIODevice> device;
    QByteArray memory;
    CacheFile::Header head;
    qint64 size = 0; // container bytes
    qint64 readPos = 0; // from the start of the container
    bool sizeKnown = true;
    std::mutex* lock = nullptr; // see Open
    int result = 0;
    AVIOContext* pb = nullptr;
    AVFormatContext* fmt = nullptr;
};
