// The frame player: takes filtered audio and video frames from one bounded queue in decode
// order, writes audio to the output device (whose blocking writes pace playback) and hands
// video frames to the window through Decoder::Paint.
//
// Threads: run() is the player thread, started per run by Decoder::PreAud. Push is called on
// the decoder thread; Flush and the control flags from the decoder or the main thread.
// The queue and the three conditions are touched only under queueLock. The flags are atomics;
// every writer wakes the condition a reader may sleep on.
#pragma once

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

extern "C" {
struct AVFrame;
}

class Decoder;

class Player : public QThread
{
    Q_OBJECT

public:
    explicit Player(Decoder* decoder);
    ~Player() override;

    // Takes ownership of `frame` and appends it; blocks once while 31 or more frames wait.
    void Push(AVFrame* frame);
    // Frees every queued frame and wakes a blocked Push.
    void Flush();
    // Frames queued now (under the lock).
    int Count();
    // running = false, wakes all three conditions, flushes.
    void Stop();
    // playing = value, wakes resume.
    void Play(bool value);
    // Seek hand-over: flush, resync, wake.
    void Resync();

    static constexpr int Capacity = 31;

    std::atomic<bool> running{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> resync{false};
    std::atomic<qint64> audioFrames{0}; // audio frames written to the device, ever
    QAudioFormat audioFormat;     // set by Decoder::PreAud before the thread starts
    QAudioDeviceInfo audioDevice; // likewise
    Decoder* decoder;
    // Standard locks rather than QMutex: ThreadSanitizer sees their ordering (Qt's own locks
    // live in an uninstrumented library).
    std::mutex queueLock;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    std::condition_variable resume;

protected:
    void run() override;

private:
    std::deque<AVFrame*> queue; // under queueLock; the player owns every frame in it
};
