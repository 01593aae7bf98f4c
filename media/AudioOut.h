// The audio output of the player thread: a push-mode QAudioOutput with a 100 ms device
// buffer, fed in period-sized writes from a fixed byte FIFO.
//
// Thread: created, written and destroyed on the player thread only.
#pragma once

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <atomic>

extern "C" {
struct AVFrame;
}

class QAudioOutput;
class QIODevice;

class AudioOut
{
public:
    AudioOut(const QAudioDeviceInfo& device, const QAudioFormat& format);
    ~AudioOut();

    // Writes one interleaved audio frame and frees it (the output owns it from the call on).
    // Blocks in 3 ms steps until the device has room; gives up when `running` turns false.
    // Returns 0, or the output's error code when it reports an error other than an underrun.
    int Write(AVFrame* frame, const std::atomic<bool>& running);

    int bufferSize = 0; // bytes the output granted
    int periodSize = 0;

private:
    QAudioOutput* output = nullptr;
    QIODevice* device = nullptr;
    int bytesPerFrame = 0;
    QByteArray fifo;     // capacity 2 × bufferSize, never grows
    int fifoCapacity = 0;
    QByteArray transfer; // one period
};
