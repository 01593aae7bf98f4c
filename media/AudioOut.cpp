#include "AudioOut.h"

#include <QThread>
#include <pulse/pulseaudio.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

pa_sample_format_t SampleFormat(const QAudioFormat& format)
{
    const bool little = format.byteOrder() == QAudioFormat::LittleEndian;
    switch (format.sampleType()) {
    case QAudioFormat::Float:
        return little ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_FLOAT32BE;
    case QAudioFormat::UnSignedInt:
        return PA_SAMPLE_U8;
    default:
        if (format.sampleSize() == 32)
            return little ? PA_SAMPLE_S32LE : PA_SAMPLE_S32BE;
        return little ? PA_SAMPLE_S16LE : PA_SAMPLE_S16BE;
    }
}

} // namespace

AudioOut::AudioOut(const QAudioFormat& format)
    : format(format)
    , owner(QThread::currentThread())
{
    bytesPerFrame = qMax(1, format.channelCount() * format.sampleSize() / 8);
    const int tenth = bytesPerFrame * qMax(1, format.sampleRate() / 10); // 100 ms of sound
    fifoCapacity = 2 * tenth;
    fifo.reserve(fifoCapacity);
    bufferSize = tenth;
    periodSize = qMax(bytesPerFrame, tenth / 4 / bytesPerFrame * bytesPerFrame);
}

AudioOut::~AudioOut()
{
    Close();
}

template<typename Ready, typename Failed> int AudioOut::Await(Ready ready, Failed failed)
{
    // Polled rather than signalled: an opening is rare, and a poll needs no callback that
    // could outlive this object. Counted in steps, so that a process stopped meanwhile (a
    // machine asleep) does not make the wait look longer than it was.
    for (int step = 0; step < 400; ++step) {
        pa_threaded_mainloop_lock(loop);
        const bool done = ready();
        const int code = done ? 0 : failed();
        pa_threaded_mainloop_unlock(loop);
        if (done)
            return 0;
        if (code)
            return code;
        QThread::msleep(5);
    }
    return PA_ERR_TIMEOUT;
}

int AudioOut::Open(const QString& device)
{
    Q_ASSERT(QThread::currentThread() == owner);
    Close();
    error = 0;
    pa_sample_spec samples;
    samples.format = SampleFormat(format);
    samples.rate = static_cast<uint32_t>(format.sampleRate());
    samples.channels = static_cast<uint8_t>(format.channelCount());
    if (!pa_sample_spec_valid(&samples))
        return error = PA_ERR_INVALID;

    loop = pa_threaded_mainloop_new();
    if (!loop || pa_threaded_mainloop_start(loop) < 0) {
        Close();
        return error = PA_ERR_INTERNAL;
    }
    pa_threaded_mainloop_lock(loop);
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "QuillonPlayer");
    // No autospawn: a server that is gone is waited for, never started by the player.
    const int connected
        = context ? pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) : -1;
    const int refused = !context ? PA_ERR_INTERNAL : connected < 0 ? pa_context_errno(context) : 0;
    pa_threaded_mainloop_unlock(loop);
    if (refused) {
        Close();
        return error = refused;
    }
    error = Await([this] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                  [this] {
                      return PA_CONTEXT_IS_GOOD(pa_context_get_state(context))
                          ? 0
                          : qMax(1, pa_context_errno(context));
                  });
    if (error) {
        Close();
        return error;
    }

    // The channel order of FFmpeg's interleaved frames is the WAVE order.
    pa_channel_map map;
    pa_channel_map_init_extend(&map, samples.channels, PA_CHANNEL_MAP_WAVEEX);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(bufferSize);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(periodSize);
    attr.fragsize = static_cast<uint32_t>(-1);
    const QByteArray sink = device.toUtf8();
    this->device = sink;
    moved = false;
    pa_threaded_mainloop_lock(loop);
    stream = pa_stream_new(context, "Lesson", &samples, &map);
    // Latency adjusted: the whole way to the speaker stays near 100 ms, so that pictures,
    // which are shown when the sound next to them is written, stay in step with it.
    const int started = stream
        ? pa_stream_connect_playback(stream, sink.isEmpty() ? nullptr : sink.constData(), &attr,
                                     PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
        : -1;
    const int rejected = started < 0 ? qMax(1, pa_context_errno(context)) : 0;
    pa_threaded_mainloop_unlock(loop);
    if (rejected) {
        Close();
        return error = rejected;
    }
    error = Await([this] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                  [this] { return Failure(); });
    if (error) {
        Close();
        return error;
    }
    pa_threaded_mainloop_lock(loop);
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream)) {
        if (granted->minreq > 0 && granted->minreq != static_cast<uint32_t>(-1))
            periodSize = qBound(bytesPerFrame, int(granted->minreq), fifoCapacity / 2);
    }
    pa_threaded_mainloop_unlock(loop);
    periodSize -= periodSize % bytesPerFrame;
    return 0;
}

void AudioOut::Close()
{
    Q_ASSERT(QThread::currentThread() == owner);
    if (loop)
        pa_threaded_mainloop_stop(loop); // its thread is gone from here on: no lock needed
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    if (loop) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

int AudioOut::Failure() const
{
    const pa_context_state_t connection = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(connection))
        return qMax(1, pa_context_errno(context));
    if (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        const int code = pa_context_errno(context);
        return code ? code : PA_ERR_KILLED;
    }
    return 0;
}

int AudioOut::Write(AVFrame* frame, const Pause& pause)
{
    Q_ASSERT(QThread::currentThread() == owner);
    const int bytes = frame->nb_samples * bytesPerFrame;
    if (bytes > 0 && fifo.size() + bytes <= fifoCapacity)
        fifo.append(reinterpret_cast<const char*>(frame->data[0]), bytes);
    av_frame_free(&frame);
    if (!stream) {
        error = PA_ERR_CONNECTIONTERMINATED;
        return Lost;
    }

    const qint64 bytesPerSecond = qint64(bytesPerFrame) * qMax(1, format.sampleRate());
    while (fifo.size() >= periodSize) {
        size_t room = 0;
        size_t seen = 0;
        int still = 0; // milliseconds paused in which the server freed no room
        for (;;) {
            pa_threaded_mainloop_lock(loop);
            error = Failure();
            room = error ? 0 : pa_stream_writable_size(stream);
            pa_threaded_mainloop_unlock(loop);
            if (error)
                return Lost;
            if (room >= size_t(periodSize))
                break;
            // The time the server needs to play what is missing for one period, plus a
            // millisecond so that the room is there when the pause ends.
            const int ms
                = qBound(1, int((size_t(periodSize) - room) * 1000 / bytesPerSecond) + 1, 50);
            still = room > seen ? 0 : still + ms;
            seen = room;
            if (still >= HungMs) { // a server that no longer plays (stopped, wedged)
                error = PA_ERR_TIMEOUT;
                return Lost;
            }
            if (!pause(ms))
                return 0;
        }
        pa_threaded_mainloop_lock(loop);
        const int written = pa_stream_write(stream, fifo.constData(), size_t(periodSize), nullptr,
                                            0, PA_SEEK_RELATIVE);
        if (written < 0)
            error = Failure() ? Failure() : qMax(1, pa_context_errno(context));
        pa_threaded_mainloop_unlock(loop);
        if (written < 0)
            return Lost; // the period stays in the FIFO for the next stream
        fifo.remove(0, periodSize);
    }
    if (!device.isEmpty() && !moved) {
        pa_threaded_mainloop_lock(loop);
        const char* now = pa_stream_get_device_name(stream);
        moved = now && device != now;
        pa_threaded_mainloop_unlock(loop);
        if (moved)
            return Moved;
    }
    return 0;
}
