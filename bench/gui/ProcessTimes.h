// What the benchmark programs read of their own process: CPU time, and each thread's run time.
#pragma once

#include <QString>

namespace ProcessTimes {
// User plus system time of the whole process so far, in seconds.
double CpuSeconds();
// "thread NAME SECONDS" lines for every thread of the process: its name (Qt names its threads
// after their class or object name) and the run time the scheduler counted for it.
QString ThreadTimes();
} // namespace ProcessTimes
