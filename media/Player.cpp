#include "Player.h"

#include "AudioOut.h"
#include "Decoder.h"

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
}

void Player::Push(AVFrame* frame)
{
    if (!running) {
        av_frame_free(&frame);
        return;
    }
    QMutexLocker lock(&queueLock);
    if (queue.size() >= Capacity)
        notFull.wait(&queueLock);
    if (running)
        queue.push_back(frame);
    else
        av_frame_free(&frame);
    notEmpty.wakeAll();
}

void Player::Flush()
{
    QMutexLocker lock(&queueLock);
    for (AVFrame* frame : queue)
        av_frame_free(&frame);
    queue.clear();
    notFull.wakeAll();
}

int Player::Count()
{
    QMutexLocker lock(&queueLock);
    return static_cast<int>(queue.size());
}

void Player::Stop()
{
    running = false;
    {
        QMutexLocker lock(&queueLock);
        notEmpty.wakeAll();
        notFull.wakeAll();
        resume.wakeAll();
    }
    Flush();
}

void Player::Play(bool value)
{
    playing = value;
    QMutexLocker lock(&queueLock);
    resume.wakeAll();
}

void Player::Resync()
{
    Flush();
    resync = true;
    QMutexLocker lock(&queueLock);
    resume.wakeAll();
}

void Player::run()
{
    resync = false;
    AudioOut out(audioDevice, audioFormat);
    while (running) {
        QMutexLocker lock(&queueLock);
        while (!playing && !resync && running)
            resume.wait(&queueLock);
        if (queue.empty()) {
            if (!running)
                break;
            notEmpty.wait(&queueLock);
            if (queue.empty())
                continue;
        }
        if (!running)
            break;
        AVFrame* frame = queue.front();
        queue.pop_front();
        notFull.wakeAll();
        lock.unlock();

        if (frame->width) {
            // The receiver of Paint owns the frame from here on.
            emit decoder->Paint(frame);
            resync = false;
        } else if (resync) {
            av_frame_free(&frame);
        } else {
            ++audioFrames;
            if (const int error = out.Write(frame, running)) {
                decoder->stop = true;
                running = false;
                Flush();
                emit decoder->Error(4, error, QString());
                break;
            }
        }
    }
}
