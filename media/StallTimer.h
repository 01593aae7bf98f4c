// The stall time-out of a transfer: ends it after a given time without progress, counting only
// the time in which the process ran.
//
// Why not Qt's own transfer time-out: a process that was stopped (SIGSTOP, then SIGCONT) or a
// machine that slept finds that time-out long overdue on waking; it fires at once, before the
// bytes that waited in the socket are read, and the pause counts as a failed attempt. Here the
// watch ticks every 100 ms and measures the time between ticks on a clock that goes on while
// the process does not run (on Linux the boot clock, which also counts a suspended machine; else
// the monotonic clock, which counts a stopped process). A tick that comes more than a second
// late means the process did not run: that gap is not silence, and the transfer gets its whole
// time-out again from there (after a sleep the network may need a moment to come back).
//
// Thread: created, used and destroyed on the thread of the transfer it watches (its ticker is
// a QTimer of that thread). The callback runs on that thread, from the ticker.
#pragma once

#include <QTimer>
#include <functional>

class StallTimer
{
public:
    // stalled: called once when a watched transfer has been silent for its limit; the watch
    // has stopped by then.
    explicit StallTimer(std::function<void()> stalled);

    // Starts watching a new transfer: limit ms without progress end it.
    void Start(int limit);
    // Something arrived (headers or bytes): the silence starts again.
    void Progress();
    // The transfer ended.
    void Stop();

    static constexpr int Tick = 100; // ms between ticks
    static constexpr int Late = 1000; // ms a tick may be late before it counts as a pause

    // Milliseconds on the clock that goes on while the process does not run.
    static qint64 Now();

private:
    void OnTick();

    std::function<void()> stalled;
    QTimer ticker;
    qint64 last = 0; // Now() at the last tick or Start
    qint64 silence = 0; // ms of running time without progress
    int limit = 0;
};
