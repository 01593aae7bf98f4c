#include "AudioOut.h"

#include <QAudioOutput>
#include <QThread>

extern "C" {
#include <libavutil/frame.h>
}

AudioOut::AudioOut(const QAudioDeviceInfo& info, const QAudioFormat& format)
{
    bytesPerFrame = format.channelCount() * format.sampleSize() / 8;
    output = new QAudioOutput(info, format);
    output->setBufferSize(bytesPerFrame * format.sampleRate() / 10); // 100 ms of sound
    device = output->start();
    bufferSize = output->bufferSize();
    periodSize = output->periodSize();
    if (periodSize <= 0)
        periodSize = qMax(bytesPerFrame, bufferSize / 4);
    fifoCapacity = 2 * qMax(bufferSize, periodSize);
    fifo.reserve(fifoCapacity);
    transfer.resize(periodSize);
}

AudioOut::~AudioOut()
{
    output->stop();
    delete output;
}

int AudioOut::Write(AVFrame* frame, const std::atomic<bool>& running)
{
    const QAudio::Error state = output->error();
    if (state != QAudio::NoError && state != QAudio::UnderrunError) {
        av_frame_free(&frame);
        return static_cast<int>(state);
    }
    const int bytes = frame->nb_samples * bytesPerFrame;
    if (device && bytes > 0 && fifo.size() + bytes <= fifoCapacity)
        fifo.append(reinterpret_cast<const char*>(frame->data[0]), bytes);
    av_frame_free(&frame);
    if (!device)
        return 0;

    while (fifo.size() >= periodSize) {
        memcpy(transfer.data(), fifo.constData(), periodSize);
        fifo.remove(0, periodSize);
        while (output->bytesFree() < periodSize) {
            if (!running)
                return 0;
            QThread::msleep(3);
        }
        device->write(transfer.constData(), periodSize);
    }
    return 0;
}
