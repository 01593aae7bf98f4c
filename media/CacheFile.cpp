/*
 * Builds and parses the header in front of a zarn container, and feeds the container to FFmpeg's
 * demuxer through read and seek callbacks. Both ways of opening set up a device, the header length
 * and the container size, then share OpenDevice, which creates the byte stream and the demuxer
 * context on it. From there FFmpeg calls Read and Seek with the reader as the opaque pointer; the
 * two meet in readPos, which counts from the container's start.
 */
#include "CacheFile.h"

#include "ZarnDemuxer.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace CacheFile {

int HeaderLength(int version)
{
    return version >= 0 && version <= 3 ? HZ[version] : -1;
}

QByteArray MakeHeader(qint64 mediaSize, int durationSeconds)
{
    QByteArray h(HeaderSize, '\0');
    auto* p = reinterpret_cast<uchar*>(h.data());
    p[0] = Version;
    memcpy(p + 1, Magic, 4);
    qToBigEndian<quint64>(quint64(mediaSize), p + 5);
    qToBigEndian<quint32>(quint32(durationSeconds), p + 13);
    return h;
}

bool ParseHeader(const QByteArray& bytes, Header* header)
{
    *header = Header();
    // Tested before the version byte: "m" is 109, so a bare container would otherwise be refused
    // as an unknown version.
    if (bytes.startsWith("mp4s")) {
        header->bare = true;
        return true;
    }
    if (bytes.isEmpty())
        return false;
    const int version = uchar(bytes[0]);
    const int length = HeaderLength(version);
    // The length needed depends on the version: 184 bytes are enough for version 1 or 3, while
    // version 0 or 2 needs 186.
    if (length < 0 || bytes.size() < length)
        return false;
    header->version = version;
    header->length = length;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    if (version == 3 && memcmp(p + 1, Magic, 4) == 0) {
        header->quillon = true;
        header->mediaSize = qint64(qFromBigEndian<quint64>(p + 5));
        header->duration = int(qFromBigEndian<quint32>(p + 13));
    }
    return true;
}

} // namespace CacheFile

CacheReader::CacheReader() = default;

CacheReader::~CacheReader()
{
    Close();
}

void CacheReader::Close()
{
    // The demuxer goes first, as it still refers to pb; with custom I/O FFmpeg leaves pb and its
    // buffer to the caller.
    if (fmt)
        avformat_close_input(&fmt);
    if (pb) {
        // Freed through pb rather than a saved pointer, because FFmpeg may have replaced the
        // buffer since OpenDevice allocated it.
        av_freep(&pb->buffer);
        avio_context_free(&pb);
    }
    // The device may be a QBuffer over memory, so it is destroyed before memory is cleared.
    device.reset();
    memory.clear();
    head = CacheFile::Header();
    size = 0;
    readPos = 0;
    result = 0;
    lock = nullptr;
}

bool CacheReader::Open(const QString& path, QString* error, std::mutex* fileLock)
{
    Close();
    lock = fileLock;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | (lock ? QIODevice::Unbuffered : QIODevice::NotOpen))) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file->errorString());
        return false;
    }
    QByteArray first;
    if (lock) {
        std::lock_guard<std::mutex> guard(*lock);
        first = file->read(CacheFile::MaxHeaderSize);
    } else {
        first = file->read(CacheFile::MaxHeaderSize);
    }
    if (!CacheFile::ParseHeader(first, &head)) {
        *error = QStringLiteral("%1: neither a cache file (header version 0 to 3) nor a zarn "
                                "container")
                     .arg(path);
        return false;
    }
    // Without a lock, a version 3 file of 1184 bytes gives a container of 1000.
    size = lock && head.mediaSize > 0 ? head.mediaSize : file->size() - head.length;
    device = std::move(file);
    sizeKnown = true;
    return OpenDevice(error);
}

bool CacheReader::OpenContainer(const QByteArray& container, QString* error, bool knownSize)
{
    Close();
    memory = container;
    auto buffer = std::make_unique<QBuffer>(&memory);
    buffer->open(QIODevice::ReadOnly);
    device = std::move(buffer);
    head = CacheFile::Header();
    head.bare = true;
    size = memory.size();
    sizeKnown = knownSize;
    return OpenDevice(error);
}

bool CacheReader::OpenDevice(QString* error)
{
    readPos = 0;
    auto* buffer = static_cast<uint8_t*>(av_malloc(BufferSize));
    if (buffer)
        pb = avio_alloc_context(buffer, BufferSize, 0, this, &CacheReader::Read, nullptr,
                                &CacheReader::Seek);
    if (!pb) {
        av_free(buffer);
        *error = QStringLiteral("cannot allocate the byte stream");
        return false;
    }
    if (!zarn_probe_input(pb)) {
        *error = QStringLiteral("not a zarn container (no \"mp4s\" magic)");
        result = AVERROR_INVALIDDATA;
        return false;
    }
    fmt = avformat_alloc_context();
    if (!fmt) {
        *error = QStringLiteral("cannot allocate the demuxer context");
        return false;
    }
    fmt->pb = pb;
    // On failure this frees fmt and sets it to null, so Close then has only pb left to free.
    result = avformat_open_input(&fmt, nullptr, &ff_zarn_demuxer, nullptr);
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        *error = QStringLiteral("the zarn demuxer refuses the container: %1 (%2)")
                     .arg(QString::fromUtf8(text))
                     .arg(result);
        return false;
    }
    return true;
}

int CacheReader::Read(void* opaque, uint8_t* buf, int want)
{
    auto* self = static_cast<CacheReader*>(opaque);
    std::unique_lock<std::mutex> guard;
    if (self->lock)
        guard = std::unique_lock<std::mutex>(*self->lock);
    // Positions anew for each read, since Seek moves only readPos: at readPos 1000 behind a
    // 184-byte header the read starts at byte 1184.
    if (!self->device->seek(self->readPos + self->head.length))
        return AVERROR(EIO);
    const qint64 n = self->device->read(reinterpret_cast<char*>(buf), want);
    if (n < 0)
        return AVERROR(EIO);
    // FFmpeg expects AVERROR_EOF at the end of the data, not a count of zero.
    if (n == 0)
        return AVERROR_EOF;
    self->readPos += n;
    return int(n);
}

int64_t CacheReader::Seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CacheReader*>(opaque);
    // AVSEEK_FORCE is a modifier bit that may be or-ed into whence; left in, it would keep the
    // cases below from matching.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return self->sizeKnown ? self->size : AVERROR(ENOSYS);
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += self->readPos;
        break;
    case SEEK_END:
        if (!self->sizeKnown)
            return AVERROR(ENOSYS);
        offset += self->size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    self->readPos = offset;
    return offset;
}
