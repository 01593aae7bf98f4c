#include "Player.h"

#include "AudioOut.h"
#include "Decoder.h"
#include "ThreadOrder.h"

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

void Player::run()
{
    resync = false;
    AudioOut out(audioDevice, audioFormat);
    while (running) {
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
            emit decoder->Paint(frame, decoder->run);
            resync = false;
        } else if (resync) {
            av_frame_free(&frame);
        } else {
            ++audioFrames;
            if (const int error = out.Write(frame, running)) {
                decoder->stop = true;
                running = false;
                Flush();
                emit decoder->Error(4, error, QString(), decoder->run);
                break;
            }
        }
    }
}
