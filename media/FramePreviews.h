// Pictures of moments of a lesson made from its cache file, for the position slider's preview
// of a lesson without a preview sheet: a second decoder that reads key frames only.
//
// It never slows playback and never reads what is not cached: its thread runs at idle
// priority, it decodes only the key frame at or before the asked moment (non-key packets are
// dropped before the decoder, which also discards them), one decoder thread, a small scaled
// picture; and it reads the cache file only where the file on disk already holds bytes, each
// positioning plus read under the engine's file mutex, as the decoder's own reads are. A
// moment whose bytes are not cached yet gives a null picture.
//
// Threads: the object is its own thread (moved to itself, an event loop at idle priority).
// Ask runs on the main thread and only posts; the work, the reader and the codec belong to the
// preview thread. Answers go out through Frame (received queued). Only the newest question is
// answered: one posted before it is dropped unanswered. The file mutex belongs to the engine's
// downloader, which must outlive this object (the window deletes this first).
#pragma once

#include "CacheFile.h"

#include <QImage>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>

struct AVCodecContext;

class FramePreviews : public QThread
{
    Q_OBJECT

public:
    static constexpr int Width = 160; // the widest picture; a tall one gets a narrower one
    static constexpr int Height = 90;

    explicit FramePreviews(std::mutex* fileLock);
    // Ends the thread and waits for it (a question in work ends first).
    ~FramePreviews() override;

    // Main thread: asks for the picture at `second` of the lesson cached in `cacheFile`.
    // `ticket` travels with the answer so that the asker can drop answers for a lesson it no
    // longer shows.
    void Ask(quint64 ticket, const QString& cacheFile, int second);

    // Key frames decoded so far (tools and tests see that non-key frames are not decoded).
    std::atomic<int> decoded {0};

signals:
    // The picture of the last key frame up to the middle of `second`; null when that part is
    // not cached yet or cannot be decoded. Emitted on the preview thread.
    void Frame(quint64 ticket, int second, QImage image);

private:
    Q_INVOKABLE void Work(quint64 ticket, const QString& cacheFile, int second, quint64 number);
    bool OpenFile(const QString& cacheFile);
    void CloseFile();
    QImage Picture(int second);

    std::mutex* fileLock;
    std::atomic<quint64> newest {0}; // number of the newest question; main thread writes
    quint64 asked = 0; // main thread only: numbers the questions
    // Preview thread only:
    CacheReader reader;
    QString openFile; // the file `reader` has open, empty when none
    qint64 seenSize = 0; // its size on disk when it was opened
    int stream = -1; // the video stream
    AVCodecContext* codec = nullptr;
};
