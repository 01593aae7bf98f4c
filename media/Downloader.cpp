#include "Downloader.h"

#include "CacheFile.h"
#include "Decoder.h"
#include "EX.h"
#include "FreeSpace.h"
#include "StallTimer.h"
#include "ThreadOrder.h"
#include "base/Globals.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator64>

Downloader::Downloader(Decoder* decoder)
    : decoder(decoder)
    , file(&decoder->file)
{
    moveToThread(this);
}

int Downloader::HeaderSize(int version)
{
    return version >= 0 && version <= 3 ? HZ[version] : 0;
}

void Downloader::run()
{
    manager = new QNetworkAccessManager;
    stall = new StallTimer([this] {
        if (reply)
            reply->abort(); // the finish handler counts it as a failed attempt
    });
    exec();
    if (reply) {
        reply->abort();
        delete reply;
        reply = nullptr;
    }
    delete stall;
    stall = nullptr;
    delete manager;
    manager = nullptr;
}

QString Downloader::HostAddress(int n) const
{
    return hostTemplate.isEmpty() ? ContentHost(n) : hostTemplate.arg(n);
}

QString Downloader::Status() const
{
    const int host = statusHost;
    if (host < 0)
        return QString();
    return QCoreApplication::translate("QObject", "Error %1 while downloading from %2")
        .arg(statusError.load())
        .arg(HostAddress(host));
}

void Downloader::Start(const QString& prefix, const QString& fileName, int size, int hostMask)
{
    Q_ASSERT(!running); // between downloads only: the downloader thread reads what this sets
    runNumber = decoder->run; // the run being opened (Start runs inside it)
    error = 0;
    attempt = 0;
    stopRequested = false;
    dataReady = false;
    statusHost = -1;
    spaceShort = 0;
    spaceVolume.clear();
    hosts.clear();

    const qint64 current = file->size();
    int version = 3;
    if (current > 0) {
        std::unique_lock<std::mutex> lock(mutex);
        char first = 0;
        if (!file->seek(0) || file->read(&first, 1) != 1)
            throw EX(12, file->error());
        version = static_cast<unsigned char>(first);
    }
    if (version > 3)
        throw EX(581);
    written = static_cast<int>(current);
    fileFormat = version;
    mediaSize = size;
    expected = static_cast<qint64>(size) + HZ[version];
    if (expected - current <= 0) {
        dataReady = true;
        return;
    }

    QString volume;
    const qint64 free = FreeSpace::Current()->Query(file->fileName(), &volume);
    if (free - (expected - current) < 0)
        throw EX(14, static_cast<int>((expected - current - free) / 1048576),
                 volume + QChar(0x200E));

    const int mask = hostMask < 1 ? 1 : hostMask;
    for (int bit = 0; bit <= 9; ++bit)
        if (mask & (1 << bit))
            hosts.append(bit);
    for (int i = hosts.size() - 1; i >= 1; --i) {
        const int j = static_cast<int>(QRandomGenerator64::global()->generate() % quint64(i + 1));
        hosts.swapItemsAt(i, j);
    }

    path = prefix + fileName;
    running = true;
    {
        const ThreadOrder post;
        QMetaObject::invokeMethod(this, &Downloader::Download, Qt::QueuedConnection);
    }
    if (current > 185 && version == 3)
        dataReady = true;
}

void Downloader::Download()
{
    if (stopRequested) {
        running = false;
        return;
    }
    if (hosts.isEmpty())
        error = 580;
    running = error == 0;
    if (error)
        return;

    const int c = hosts.size();
    const int m = attempt % c;
    const int n = hosts[m] * 2 + (attempt / c) % 2;
    const QString url = HostAddress(n) + path
        + QStringLiteral("?bytes=%1&r=%2&f=%3&v=%4")
              .arg(written.load())
              .arg(attempt)
              .arg(fileFormat)
              .arg(BuildNumber);
    const int old = attempt++;
    QNetworkRequest request {QUrl(url)};
    requestFrom = written;
    checked = false;
    rejected = false;
    reply = manager->get(request);
    // A bounded read buffer: unbounded, Qt gathers the transfer into a few ever larger blocks
    // and moves a lesson over loopback several times slower. 256 KiB moved a 178 MB lesson
    // over loopback faster than 64 KiB, 128 KiB, 512 KiB or 1 MiB (docs/benchmarks.md).
    reply->setReadBufferSize(ReadBufferSize);
    connect(reply, &QNetworkReply::readyRead, this, &Downloader::Data);
    connect(reply, &QNetworkReply::finished, this, [this, m, c, n] { Finished(m, c, n); });
    // The transfer time-out: that long without headers or bytes ends the request.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { stall->Progress(); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this] { stall->Progress(); });
    stall->Start(qMin(1000 + 1000 * (old / (2 * c)), 20000));
}

void Downloader::Data()
{
    if (!reply)
        return;
    if (stopRequested) {
        reply->abort();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status > 299 || rejected)
        return;
    // A server that ignores the requested offset would splice the wrong bytes into the file:
    // the answer must be exactly the missing tail.
    if (!checked) {
        checked = true;
        bool known = false;
        const qint64 length
            = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length != expected - requestFrom) {
            rejected = true;
            reply->abort();
            return;
        }
    }
    // Read into one reused buffer rather than a new array per chunk.
    if (chunk.size() != ReadBufferSize)
        chunk.resize(ReadBufferSize);
    qint64 got = 0;
    bool ok = true, full = false, wrote = false;
    QString name;
    while (ok && (got = reply->read(chunk.data(), chunk.size())) > 0) {
        statusHost = -1;
        if (written + got > expected) {
            rejected = true;
            reply->abort();
            break;
        }
        std::unique_lock<std::mutex> lock(mutex);
        // A volume that fills up may take only the start of a chunk: those bytes are on disk
        // and count, so that `written` stays the file's length; the rest is written again
        // until the write fails.
        qint64 done = 0;
        ok = file->seek(written);
        while (ok && done < got) {
            const qint64 n = file->write(chunk.constData() + done, got - done);
            ok = n > 0;
            if (ok)
                done += n;
        }
        written += static_cast<int>(done);
        wrote = wrote || done > 0;
        if (!ok) {
            full = file->error() == QFileDevice::ResourceError; // ENOSPC
            name = file->fileName();
        }
    }
    if (wrote) {
        dataReady = true;
        decoder->DlTimeEmit(runNumber);
    }
    if (ok)
        return;
    stopRequested = true;
    if (full) {
        // The same report as the check before the download: the MiB still missing and the
        // volume, here measured when the disk turned out to be full.
        QString volume;
        const qint64 free = qMax<qint64>(0, FreeSpace::Current()->Query(name, &volume));
        spaceShort = static_cast<int>(qMax<qint64>(0, expected - written - free) / 1048576);
        spaceVolume = volume + QChar(0x200E);
        error = 14;
    } else {
        error = 13;
    }
    reply->abort();
}

EX Downloader::Failure(int fileError) const
{
    const int code = error;
    if (code == 14)
        return EX(14, spaceShort, spaceVolume);
    return EX(code, fileError);
}

void Downloader::Finished(int m, int c, int host)
{
    stall->Stop();
    // Whatever the bounded read buffer still holds belongs to the file.
    if (reply && reply->bytesAvailable() > 0)
        Data();
    QNetworkReply* done = reply;
    reply = nullptr;
    if (!done)
        return;
    const QNetworkReply::NetworkError net = done->error();
    const int status = done->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    done->deleteLater();

    // A transfer that ended without error but short of the whole file, or whose bytes were
    // refused, is a failed attempt rather than a finished download.
    const bool complete = written >= expected;
    if (stopRequested || (net == QNetworkReply::NoError && status < 300 && complete && !rejected)) {
        running = false;
        return;
    }
    if (status >= 300 && status <= 399) {
        if (m < hosts.size())
            hosts.removeAt(m);
        Download();
    } else if (status == 500 && requestFrom == 0 && fileFormat == 3) {
        // The answer to a request that already started over: starting over again would ask the
        // same question in a loop, so it ends like a status above 500.
        error = status;
        running = false;
    } else if (status == 500) {
        written = 0;
        fileFormat = 3;
        expected = static_cast<qint64>(mediaSize) + HZ[3];
        std::unique_lock<std::mutex> lock(mutex);
        const bool ok = file->resize(0);
        ++restarts;
        lock.unlock();
        if (!ok) {
            error = 13;
            running = false;
        } else {
            Download();
        }
    } else if (status > 500) {
        error = status;
        running = false;
    } else {
        const int p = attempt / (2 * c);
        const int pause = (qMin(p, 9) * 2 + 2) * 100;
        if (pause >= 1200) {
            statusError = static_cast<int>(net);
            statusHost = host;
        }
        for (int slept = 0; slept < pause && !stopRequested; slept += 100)
            QThread::msleep(100);
        Download();
    }
    if (error)
        running = false;
}

void Downloader::Stop()
{
    if (reply)
        reply->abort();
}
