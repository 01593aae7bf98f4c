// Waits in tests are written in the times a normal build needs. A sanitizer run
// (scripts/sanitize) stretches them with QUILLON_TIMEOUT_SCALE: under ThreadSanitizer a lesson
// takes several times longer to open, while it still plays in real time once it runs.
#pragma once

#include <QtGlobal>

inline int TimeoutScale()
{
    static const int scale = qMax(1, qEnvironmentVariableIntValue("QUILLON_TIMEOUT_SCALE"));
    return scale;
}

inline int Timeout(int ms)
{
    return ms * TimeoutScale();
}
