// The frame player: takes filtered audio and video frames from one bounded queue in decode
// order, writes audio to the output device (whose blocking writes pace playback) and hands
// video frames to the window through Decoder::Paint.
//
// When the audio output fails (the sound server went away, the output device was unplugged)
// the player opens it again: on the default output at once when the chosen device is gone
// (Decoder::Notice SoundMoved, once a run; also when the server moved the sound there itself),
// otherwise with a growing pause and the loading ring (Decoder::Loading with the "Sound Lost."
// text) until the server is back; the queue waits meanwhile, so the lesson goes on from the same
// place. After `reopenLimit` it gives up with Decoder::Error 4.
//
// Threads: run() is the player thread, started per run by Decoder::PreAud. Push is called on
// the decoder thread; Flush and the control flags from the decoder or the main thread, and by
// the player thread itself when the output is lost for good (it then raises Decoder::stop,
// clears `running` and flushes). Every signal the thread emits carries the number of the run
// it was started for (`runNumber`), never the decoder's current one: a late signal of a
// stopped run must not pass for the next run's.
// The decoder's clean-up waits for the thread to end, so nothing the thread does (its stop of
// a failed run included) reaches a later run.
// The queue and the three conditions are touched only under queueLock. The flags are atomics;
// every writer wakes the condition a reader may sleep on.
#pragma once

#include <QAudioFormat>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

extern "C" {
struct AVFrame;
}

class AudioOut;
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

    std::atomic<bool> running {false};
    std::atomic<bool> playing {false};
    std::atomic<bool> resync {false};
    std::atomic<qint64> audioFrames {0}; // audio frames written to the device, ever
    // The lesson's time (ms) heard about now: that of the sound last handed to the output, less
    // what the output holds before it is heard. -1 until sound of this run (or, after a flush,
    // of the new position) reaches the output. Audio lessons' captions follow it: the decoder
    // runs up to a full queue ahead of what is heard.
    std::atomic<qint64> heardMs {-1};
    QAudioFormat audioFormat; // set by Decoder::PreAud before the thread starts
    QString audioDevice; // likewise: the output device's name, empty for the default
    // The run the thread plays for; every signal of the thread carries it. Written by
    // Decoder::PreAud while the thread is not running, read by the thread.
    quint64 runNumber = 0;
    // How long (ms) a lost audio output is waited for before the run ends with error 4. Set
    // before a run starts (tools and tests shorten it).
    std::atomic<int> reopenLimit {30000};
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
    // Opens `out` (see the class comment). `lost`: the output was open and failed during the
    // run (only then does a move to the default output tell the learner). Returns false when
    // it gave up or the run stopped. Player thread.
    bool Reopen(AudioOut& out, bool lost);

    bool movedToDefault = false; // player thread: the run was told of a move already
    std::deque<AVFrame*> queue; // under queueLock; the player owns every frame in it
};
