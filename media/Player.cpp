#include "Player.h"

#include "AudioOut.h"
#include "Decoder.h"
#include "ThreadOrder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>

extern "C" {
#include <libavutil/frame.h>
}

Player::Player(Decoder* decoder)
    : decoder(decoder)
{
}

Player::~Player()
{
    Stop();
    wait();
    ThreadOrder::Receive();
}

void Player::Push(AVFrame* frame)
{
    Q_ASSERT(QThread::currentThread() != this); // the player's own thread would wait on itself
    if (!running) {
        av_frame_free(&frame);
        return;
    }
    std::unique_lock<std::mutex> lock(queueLock);
    if (queue.size() >= Capacity)
        notFull.wait(lock);
    if (running)
        queue.push_back(frame);
    else
        av_frame_free(&frame);
    notEmpty.notify_all();
}

void Player::Flush()
{
    std::lock_guard<std::mutex> lock(queueLock);
    for (AVFrame* frame : queue)
        av_frame_free(&frame);
    queue.clear();
    heardMs = -1;
    notFull.notify_all();
}

int Player::Count()
{
    std::lock_guard<std::mutex> lock(queueLock);
    return static_cast<int>(queue.size());
}

void Player::Stop()
{
    running = false;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        notEmpty.notify_all();
        notFull.notify_all();
        resume.notify_all();
    }
    Flush();
}

void Player::Play(bool value)
{
    playing = value;
    std::lock_guard<std::mutex> lock(queueLock);
    resume.notify_all();
}

void Player::Resync()
{
    Flush();
    resync = true;
    std::lock_guard<std::mutex> lock(queueLock);
    resume.notify_all();
}

bool Player::Reopen(AudioOut& out, bool lost)
{
    Q_ASSERT(QThread::currentThread() == this);
    QElapsedTimer waited;
    waited.start();
    int pause = 100; // ms before the next attempt, doubled up to 2 s
    for (bool ringShown = false;;) {
        int code = out.Open(audioDevice);
        if (code == AudioOut::NoDevice && !audioDevice.isEmpty()) {
            // The chosen device went away (a headset unplugged): play on the default output.
            // The settings keep its name, so the next lesson uses it again once it is back.
            code = out.Open(QString());
            if (!code && lost && !movedToDefault) {
                movedToDefault = true;
                emit decoder->Notice(Decoder::SoundMoved, runNumber);
            }
        }
        if (!code) {
            if (ringShown)
                emit decoder->Loading(1.0, QString(), runNumber);
            return true;
        }
        if (!running || waited.elapsed() >= reopenLimit)
            return false;
        // Shown again before every attempt: a Started or a filled buffer may have hidden it.
        emit decoder->Loading(0.0, QCoreApplication::translate("QObject", "Sound Lost."),
                              runNumber);
        ringShown = true;
        for (int slept = 0; slept < pause && running; slept += 10)
            msleep(10);
        pause = qMin(2 * pause, 2000);
    }
}

void Player::run()
{
    Q_ASSERT(QThread::currentThread() == this);
    resync = false;
    movedToDefault = false;
    heardMs = -1;
    AudioOut out(audioFormat);
    const qint64 bytesPerSecond = qMax<qint64>(1, audioFormat.bytesForDuration(1000000));
    // A write waiting for the server gives way at once to a stop or a seek (both wake
    // `resume`), so the first picture of a new position is not held behind old sound.
    const AudioOut::Pause pause = [this](int ms) {
        std::unique_lock<std::mutex> lock(queueLock);
        resume.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running || resync; });
        return running && !resync;
    };
    bool ok = Reopen(out, false);
    while (ok && running) {
        std::unique_lock<std::mutex> lock(queueLock);
        while (!playing && !resync && running)
            resume.wait(lock);
        if (queue.empty()) {
            if (!running)
                break;
            notEmpty.wait(lock);
            if (queue.empty())
                continue;
        }
        if (!running)
            break;
        AVFrame* frame = queue.front();
        queue.pop_front();
        notFull.notify_all();
        lock.unlock();

        if (frame->width) {
            // The receiver of Paint owns the frame from here on.
            emit decoder->Paint(frame, runNumber);
            resync = false;
        } else if (resync) {
            out.Drop(); // what was left of the old position
            av_frame_free(&frame);
        } else {
            ++audioFrames;
            const int64_t at = frame->pts; // the lesson's ms (Decoder::AudioPacket)
            // While the output is reopened the queue waits: pictures and sound stop together
            // and go on together from the same place.
            const int written = out.Write(frame, pause);
            if (resync) {
                out.Drop(); // a seek came while it waited: the rest is the old position
            } else if (written != AudioOut::Lost && at != AV_NOPTS_VALUE) {
                // The output's buffer plays before this sound, faster or slower with the rate.
                const qint64 held = qint64(out.bufferSize) * 1000 / bytesPerSecond;
                heardMs = qMax<qint64>(0, at - qint64(held * decoder->rate.load()));
            }
            if (written == AudioOut::Lost) {
                ok = Reopen(out, true);
            } else if (written == AudioOut::Moved && !movedToDefault) {
                // The server moved the sound off a device that went away by itself.
                movedToDefault = true;
                emit decoder->Notice(Decoder::SoundMoved, runNumber);
            }
        }
    }
    if (!ok && running) {
        decoder->stop = true;
        running = false;
        Flush();
        emit decoder->Error(4, out.error, QString(), runNumber);
    }
}
