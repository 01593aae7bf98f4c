/*
 * Ticks repeatedly while a transfer is watched, adds up the time between ticks and calls back once
 * the sum since the last progress reaches the limit.
 */
#include "StallTimer.h"

#include <QElapsedTimer>
#include <QThread>

#ifdef Q_OS_LINUX
#include <time.h>
#endif

StallTimer::StallTimer(std::function<void()> stalled)
    : stalled(std::move(stalled))
{
    ticker.setInterval(Tick);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [this] { OnTick(); });
}

qint64 StallTimer::Now()
{
#ifdef Q_OS_LINUX
    timespec now {};
    if (clock_gettime(CLOCK_BOOTTIME, &now) == 0)
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
    static const QElapsedTimer monotonic = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return monotonic.elapsed();
}

void StallTimer::Start(int ms)
{
    Q_ASSERT(QThread::currentThread() == ticker.thread());
    limit = ms;
    silence = 0;
    last = Now();
    ticker.start();
}

void StallTimer::Progress()
{
    Q_ASSERT(QThread::currentThread() == ticker.thread());
    // The next tick still adds its whole gap, so up to one tick before this call counts as
    // silence.
    silence = 0;
}

void StallTimer::Stop()
{
    ticker.stop();
}

void StallTimer::OnTick()
{
    const qint64 now = Now();
    const qint64 gap = now - last;
    last = now;
    if (gap > Tick + Late) {
        // The process did not run: nothing could have been read in that time.
        silence = 0;
        return;
    }
    silence += gap;
    if (silence >= limit) {
        // Stopping comes before the callback, so a callback that calls Start for a retry keeps its
        // new watch running.
        ticker.stop();
        stalled();
    }
}
