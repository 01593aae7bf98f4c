// The download list's worker: fetches one queued lesson file at a time from the content server
// into the course folder, resuming a partial file from its end.
//
// Threads: the object is its own thread (moved to itself) with an event loop and its own
// network access manager. Start and Stop run on the main thread and only set the two atomic
// flags and post work (Stop with `wait` then sleeps until the worker is idle); everything
// else (the transfer start, Download, the reply handlers, the retry wait, the abort and the
// final report) runs on the worker thread. Reports reach the page only through
// SDownloads::Update / SDownloads::Report, which post to the main thread.
//
// Byte rule: a response is written only when it continues the file where it ends. When the
// server names the response's length (Content-Length) and it is not what the file still needs,
// or the bytes would run past the complete length, nothing of it is written and the attempt
// counts as a failed one (the retry wait, then the next attempt). A write that fails for want
// of space ends the transfer with the disk-space code at once; other write failures are
// retried.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class SDownloads;
class StallTimer;

class SDownloader : public QThread
{
    Q_OBJECT

public:
    explicit SDownloader(SDownloads* owner);
    // Main thread: stops a transfer, ends the thread and waits for it.
    ~SDownloader() override;

    // Main thread. address: the address template, %1 = "" or "s", %2 = host number; path: the
    // file; size: the media size without the header. Marks busy and running, then posts the
    // transfer start to the worker thread.
    void Start(const QString& address, const QString& path, int size);
    // Main thread. Clears running and posts an abort of the current reply; with wait, sleeps
    // in 10 ms steps until the worker is idle.
    void Stop(bool wait);

    // The report's code for a volume without room for the rest of the file, found before the
    // first request or when a write fails for want of space.
    static constexpr int SpaceError = 1;
    // Bytes the network reply buffers before the worker reads them, and the worker's read.
    static constexpr int ReadBufferSize = 256 * 1024;

    std::atomic<bool> busy {false}; // a transfer is under way (Start until its final report)
    std::atomic<bool> running {false}; // cleared to ask the transfer to stop

    // Steps of 100 ms in the wait before a failed request is retried (15 seconds). Set before
    // the first Start only (tests shorten it).
    int retrySteps = 150;
    // Milliseconds without headers or bytes after which a request is given up as failed.
    // Counted on running time only: a process stopped or asleep does not fail its transfer on
    // waking (StallTimer). Set before the first Start only (tests shorten it).
    int stallLimit = 30000;

    // The query appended to the address: r (attempt), f (format version), v (program version),
    // bytes (resume offset).
    static QString Query(int attempt, int version, qint64 offset);

    // Worker thread: creates the network manager and the file (posted once by the page).
    void Init();

protected:
    void run() override;

private:
    // Worker thread only, from here on.
    void Begin(const QString& address, const QString& path, int size);
    void Download(int version, int host, int attempt);
    void Data();
    void Finished(int version, int host, int attempt);
    void Abort();
    void Final();
    // Closes the file, becomes idle and reports for the row being fetched.
    void Idle(double progress, int code, int sub);
    // Refuses the current response: nothing more of it is written and it ends as a failure.
    void Refuse();

    qint64 expected = 0; // complete file length: header of the version + media size
    int mediaSize = 0;
    int error = -1; // the recorded error code, -1 when none
    QString address; // the address template of the current transfer
    QNetworkAccessManager* manager = nullptr;
    QNetworkReply* reply = nullptr; // the request in flight, or null
    StallTimer* stall = nullptr; // the time-out of the request in flight
    QFile* file = nullptr;
    SDownloads* owner;

    qint64 requestFrom = 0; // file position when the current request was sent
    bool checked = false; // the current response's length and first byte were checked
    bool refused = false; // the current response was refused (see the byte rule)
    QByteArray chunk; // the read buffer, reused for every read
    int reported = -1; // the whole percent of the last progress report
};
