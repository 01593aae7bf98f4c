#include "SDownloader.h"

#include "SDownloads.h"
#include "base/Globals.h"
#include "media/CacheFile.h"
#include "media/StallTimer.h"
#include "media/ThreadOrder.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>

SDownloader::SDownloader(SDownloads* owner)
    : owner(owner)
{
    moveToThread(this);
}

SDownloader::~SDownloader()
{
    running = false;
    {
        const ThreadOrder post;
        QMetaObject::invokeMethod(
            this, [this] { Abort(); }, Qt::QueuedConnection);
    }
    quit();
    wait();
    ThreadOrder::Receive();
}

QString SDownloader::Query(int attempt, int version, qint64 offset)
{
    return QStringLiteral("?r=%1&f=%2&v=%3&bytes=%4")
        .arg(attempt)
        .arg(version)
        .arg(BuildNumber)
        .arg(offset);
}

void SDownloader::run()
{
    exec();
    // A transfer still open when the thread ends (the page is going away).
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        delete reply;
        reply = nullptr;
    }
    delete stall;
    stall = nullptr;
    delete manager;
    manager = nullptr;
    delete file;
    file = nullptr;
    busy = false;
    // Hand the object back to the main thread, which deletes it.
    moveToThread(QCoreApplication::instance()->thread());
}

void SDownloader::Init()
{
    manager = new QNetworkAccessManager;
    manager->setAutoDeleteReplies(true);
    // The transfer time-out is the stall watch's, not Qt's: Qt's fires at once after a pause.
    stall = new StallTimer([this] {
        if (reply)
            reply->abort(); // a failed request: the retry wait, then the next attempt
    });
    file = new QFile;
}

void SDownloader::Start(const QString& address, const QString& path, int size)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    Q_ASSERT(!busy); // one transfer at a time
    busy = true;
    running = true;
    const ThreadOrder post;
    QMetaObject::invokeMethod(
        this, [this, address, path, size] { Begin(address, path, size); }, Qt::QueuedConnection);
}

void SDownloader::Stop(bool wait)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    running = false;
    {
        const ThreadOrder post;
        QMetaObject::invokeMethod(
            this, [this] { Abort(); }, Qt::QueuedConnection);
    }
    if (wait) {
        while (busy)
            QThread::msleep(10);
    }
}

void SDownloader::Abort()
{
    if (reply)
        reply->abort();
}

void SDownloader::Begin(const QString& addressTemplate, const QString& path, int size)
{
    Q_ASSERT(QThread::currentThread() == this);
    if (!manager)
        Init();
    error = -1;
    address = addressTemplate;
    mediaSize = size;
    file->setFileName(path);
    // Unbuffered: a write's count is what reached the file, so the position (the resume
    // offset and the reported progress) is the file's length even when the volume fills up.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        Idle(0, 2, file->error());
        return;
    }
    const qint64 current = file->size();
    int version = CacheFile::Version;
    if (current > 0) {
        char first = 0;
        if (!file->getChar(&first)) {
            Idle(0, 2, file->error());
            return;
        }
        version = static_cast<unsigned char>(first);
    }
    // A version this program does not know has no header length: the file is left as it is.
    if (CacheFile::HeaderLength(version) < 0) {
        Idle(0, SDownloads::UnknownVersion, 0);
        return;
    }
    expected = CacheFile::HeaderLength(version) + static_cast<qint64>(size);
    if (current >= expected) {
        Idle(1, 0, 0);
        return;
    }
    const double progress = double(current) / double(expected);
    if (!file->seek(current)) {
        Idle(progress, 2, file->error());
        return;
    }
    const QStorageInfo volume(path);
    const qint64 available = volume.isValid() ? volume.bytesAvailable() : -1;
    if (available >= 0 && available < expected - current) {
        Idle(progress, SpaceError, 0);
        return;
    }
    reported = static_cast<int>(progress * 100);
    owner->Update(progress, 0, 0);
    Download(version, 0, 0);
}

void SDownloader::Download(int version, int host, int attempt)
{
    if (!running) {
        Final();
        return;
    }
    const QString url = address.arg(attempt % 2 ? QStringLiteral("s") : QString()).arg(host)
        + Query(attempt, version, file->pos());
    requestFrom = file->pos();
    checked = false;
    refused = false;
    reply = manager->get(QNetworkRequest(QUrl(url)));
    // A bounded read buffer: unbounded, Qt gathers the transfer into a few ever larger blocks
    // (copied as they grow, written as a few huge writes), several times slower than this.
    reply->setReadBufferSize(ReadBufferSize);
    connect(reply, &QNetworkReply::readyRead, this, &SDownloader::Data);
    connect(reply, &QNetworkReply::finished, this,
            [this, version, host, attempt] { Finished(version, host, attempt); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { stall->Progress(); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this] { stall->Progress(); });
    stall->Start(stallLimit);
}

void SDownloader::Refuse()
{
    refused = true;
    reply->abort();
}

void SDownloader::Data()
{
    if (!reply || refused || !running || reply->error() != QNetworkReply::NoError)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 299)
        return;
    if (!checked) {
        if (requestFrom == 0) {
            // The file starts with this response: its first byte is the version, which sets
            // the complete length.
            const QByteArray first = reply->peek(1);
            if (first.isEmpty())
                return;
            const int header = CacheFile::HeaderLength(static_cast<unsigned char>(first[0]));
            if (header < 0) {
                Refuse();
                return;
            }
            expected = header + static_cast<qint64>(mediaSize);
        }
        bool known = false;
        const qint64 length
            = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length != expected - requestFrom) {
            Refuse();
            return;
        }
        checked = true;
    }
    // Read into one reused buffer rather than a new array per chunk; one unbuffered write per
    // read, so that a write's count is what reached the file.
    if (chunk.size() != ReadBufferSize)
        chunk.resize(ReadBufferSize);
    qint64 got = 0;
    while ((got = reply->read(chunk.data(), chunk.size())) > 0) {
        if (file->pos() + got > expected) {
            Refuse();
            return;
        }
        // A volume that fills up may take only the start of the bytes: that part is in the
        // file and the position is past it; the rest is written again until the write fails.
        qint64 done = 0;
        while (done < got) {
            const qint64 n = file->write(chunk.constData() + done, got - done);
            if (n <= 0)
                break;
            done += n;
        }
        if (done != got) {
            // A full volume ends the transfer like the space check at its start (no retry:
            // the next request would meet the same full disk); any other write failure is
            // retried.
            error = file->error() == QFileDevice::ResourceError ? SpaceError : 3;
            reply->abort();
            return;
        }
    }
    // The page shows whole percents: a report only when that figure changes.
    const double progress = double(file->pos()) / double(expected);
    const int percent = static_cast<int>(progress * 100);
    if (percent != reported) {
        reported = percent;
        owner->Update(progress, 0, 0);
    }
}

void SDownloader::Finished(int version, int host, int attempt)
{
    Q_ASSERT(QThread::currentThread() == this);
    stall->Stop();
    // Whatever the bounded read buffer still holds belongs to the file.
    if (reply && reply->bytesAvailable() > 0)
        Data();
    QNetworkReply* done = reply;
    reply = nullptr;
    const QNetworkReply::NetworkError network = done->error();
    const int status = done->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    done->deleteLater();

    // Qt reports a 3xx answer without a network error (redirects are not followed), so any
    // status from 300 on counts as a failed request here.
    // A clean answer that ends before the file is complete (an empty 200 or 204) is a failed
    // attempt too: asked again at once, the server would be asked as fast as it answers.
    const bool failed
        = network != QNetworkReply::NoError || status >= 300 || refused || file->pos() < expected;
    if (!failed || !running || error == SpaceError) {
        Final();
        return;
    }
    if (status >= 300 && status <= 399) {
        Download(version, status - 300, 0);
    } else if (status == 400) {
        // The server no longer has the file this one continues: start it again from nothing.
        if (file->resize(0) && file->seek(0)) {
            Download(0, 0, 0);
        } else {
            error = 400;
            Final();
        }
    } else if (status >= 401) {
        error = status;
        Final();
    } else {
        for (int step = 0; step < retrySteps && running; ++step)
            QThread::msleep(100);
        if (running)
            Download(version, host, attempt + 1);
        else
            Final();
    }
}

void SDownloader::Final()
{
    const double progress = expected > 0 ? double(file->pos()) / double(expected) : 0;
    Idle(progress, error, file->error());
}

void SDownloader::Idle(double progress, int code, int sub)
{
    file->close();
    // The row is taken while still busy (the page changes its current row only when idle);
    // the worker is idle before the report is handled, so the handling can start the next row.
    WDownload* row = owner->current;
    busy = false;
    owner->Report(row, progress, code, sub);
}
