// The progressive downloader: fills the cache file of the lesson being played from the content
// server while the decoder reads its front. One request at a time; failures are retried with
// the other hosts and growing pauses; 3xx drops a host pair, 500 restarts the file, 501 and
// above end the download with that status as the error code. A write that fails ends it at
// once, never retried: 14 when the volume is full (the same code as the check before the
// download), 13 otherwise.
//
// Threads: the object lives on its own thread (an event loop with its own network access
// manager). Start runs on the decoder thread between downloads; Download, the reply handlers
// and Stop run on the downloader thread. Fields both threads use while a download runs are
// atomics; the plain ones Start sets are the downloader thread's from the queued Download on,
// and spaceVolume is published by `error` (see the fields).
#pragma once

#include "EX.h"

#include <QByteArray>
#include <QFile>
#include <QNetworkReply>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>

class Decoder;
class QNetworkAccessManager;
class StallTimer;

class Downloader : public QThread
{
    Q_OBJECT

public:
    explicit Downloader(Decoder* decoder);

    // Header length of the cache file by version (0 to 3), or 0 for an unknown version.
    static int HeaderSize(int version);

    // Bytes the network reply buffers before the downloader reads them, and its read.
    static constexpr int ReadBufferSize = 256 * 1024;

    // Decoder thread, no download running: resets the state from the cache file's current
    // size and queues Download when the file is incomplete. Throws EX(581) for a header
    // version outside 0 to 3 and EX(14, missing MiB, volume name) when the volume is too full.
    // `prefix`: the course's path on the content hosts ("/" + lid + "/" + access + "/" + cid +
    // "/").
    void Start(const QString& prefix, const QString& fileName, int mediaSize, int hostMask);

    // The buffering text: empty, or the last download error once the pauses have grown.
    // Any thread.
    QString Status() const;

    // Downloader thread: aborts the transfer in progress (stopRequested is set beforehand).
    Q_INVOKABLE void Stop();

    // Decoder thread, once `error` is seen nonzero: the failure as the run raises it. A full
    // volume carries the missing MiB and the volume's name; every other failure has the cache
    // file's error (fileError, read by the caller) as its sub-code.
    EX Failure(int fileError) const;

    std::atomic<bool> running {false}; // a download is in progress
    std::atomic<bool> stopRequested {false}; // set by the decoder thread
    std::atomic<bool> dataReady {false}; // at least one chunk written, or the file was complete
    std::atomic<int> error {0}; // 0, or the code that ended the download
    std::atomic<int> written {0}; // bytes in the cache file; the next write goes here
    // Times the file was emptied to start over (a 500 answer); changed under `mutex`.
    std::atomic<int> restarts {0};
    int fileFormat = 3; // header version sent as "f"; downloader thread
                        // after Start
    int attempt = 0; // downloader thread after Start
    QList<int> hosts; // host pairs still in use; downloader thread after Start
    Decoder* decoder;
    // Content host address template with %1 = host number ("http://127.0.0.1:8710/dl%1");
    // empty = the build's ContentHost. Set by tools and tests before the first run only.
    QString hostTemplate;
    QString path; // the course's prefix + file name; set by Start
    // The decoder run this download fills, taken once by Start (decoder thread, before the
    // download is posted) and read by the downloader thread: the signals it makes the decoder
    // emit carry this number, never the decoder's current one.
    quint64 runNumber = 0;
    // Guards every positioning plus read or write of *file. A standard mutex so that
    // ThreadSanitizer sees the ordering (Qt's own locks are not instrumented).
    std::mutex mutex;
    QFile* file; // the decoder's cache file

protected:
    void run() override;

private:
    void Download();
    void Data();
    void Finished(int m, int c, int host);
    QString HostAddress(int n) const;

    QNetworkAccessManager* manager = nullptr; // downloader thread only
    QNetworkReply* reply = nullptr; // downloader thread only
    // The transfer time-out of the request in flight, on running time only (a stopped or
    // sleeping process does not time its transfer out on waking). Downloader thread only.
    StallTimer* stall = nullptr;
    qint64 expected = 0; // complete file size for the current fileFormat
    int mediaSize = 0;
    qint64 requestFrom = 0; // `written` when the current request was issued
    bool checked = false; // the current reply's length was compared with what is missing
    bool rejected = false; // the current reply's bytes were refused (wrong length)
    QByteArray chunk; // the read buffer, reused for every read; downloader thread only
    // Status text parts, so that the decoder thread can build it without a lock.
    std::atomic<int> statusError {0};
    std::atomic<int> statusHost {-1}; // -1 = no status
    // The volume filled up under a write (error 14): missing MiB and the volume's name. Written
    // on the downloader thread before `error` is set, read by the decoder thread after it.
    std::atomic<int> spaceShort {0};
    QString spaceVolume;
};
