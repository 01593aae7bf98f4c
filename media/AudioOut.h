// The audio output of the player thread: a playback stream on the sound server (the PulseAudio
// protocol, spoken by PulseAudio and by PipeWire's pulse server) with about 100 ms of latency,
// fed in period-sized writes from a fixed byte FIFO.
//
// The output talks to the server itself rather than through Qt Multimedia: Qt's PulseAudio
// plugin, once its connection is gone (the server restarted), neither reports the failure to a
// thread without an event loop nor connects again, so a lesson froze for good. Here a failure
// is seen at the next write and the player opens the output again (Player::Reopen).
//
// Thread: created, opened, written and destroyed on the player thread only. The server's own
// thread (a PulseAudio threaded main loop per opening) is only ever touched under its lock.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>
#include <functional>

extern "C" {
struct AVFrame;
struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
}

class QThread;

class AudioOut
{
public:
    explicit AudioOut(const QAudioFormat& format);
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Closes what is open, connects to the sound server and opens a stream on the output
    // device (sink) named `device`, or on the server's default output when it is empty. Waits
    // at most about 2 s for the server. Returns 0 when the stream plays, else the server's
    // error code (NoDevice: no output of that name).
    int Open(const QString& device);
    // Ends the stream and the connection; the FIFO keeps what it holds for the next Open.
    void Close();
    bool IsOpen() const { return stream != nullptr; }

    // Waits at most the given milliseconds for the server to free room; returns false when the
    // write should give way (the run stops or seeks). The player's own conditions wake it, so
    // a seek does not wait for the server.
    using Pause = std::function<bool(int ms)>;

    // Appends one interleaved audio frame to the FIFO and frees it (the output owns it from the
    // call on), then writes whole periods. Between writes it pauses for about the time the
    // server needs to free a period, rather than polling: a few wake-ups per period.
    // Returns 0 (also when `pause` gives way), or Lost when the output failed: the connection
    // or the stream ended, or the server took nothing for HungMs of pauses.
    // The sound in the FIFO is kept for the next Open. Returns Moved once when the server
    // moved the stream off the device it was opened on (that device went away; the server
    // plays it on another output now).
    int Write(AVFrame* frame, const Pause& pause);
    // Drops the sound not yet written (a seek: it belongs to the old position).
    void Drop() { fifo.clear(); }

    static constexpr int Lost = -1;
    static constexpr int Moved = 1;
    static constexpr int NoDevice = 5; // the server's "no such entity"
    // Pauses (in requested milliseconds, not wall time: a process that was stopped, as on a
    // machine asleep, is not taken for a hung server) without any room freed.
    static constexpr int HungMs = 2100;

    int error = 0; // the server's error code of the last failure (0 none)
    int bufferSize = 0; // bytes of the stream's target buffer, as granted
    int periodSize = 0; // bytes of one write

private:
    // The server's error code when the connection or the stream has failed, else 0. Under the
    // main loop's lock.
    int Failure() const;
    // Waits (unlocked, in 5 ms steps, about 2 s at most) until `ready` holds or `failed` does.
    template<typename Ready, typename Failed> int Await(Ready ready, Failed failed);

    QAudioFormat format;
    QThread* const owner; // the player thread that made it: the only one that may use it
    int bytesPerFrame = 0;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    QByteArray device; // the device the stream was opened on; empty: the default output
    bool moved = false; // Moved was returned for this stream
    QByteArray fifo; // capacity 2 × 100 ms of sound, never grows
    int fifoCapacity = 0;
};
