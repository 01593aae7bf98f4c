// One watched stretch of a lesson, in units of 5 seconds, as the viewing report carries it.
#pragma once

#include <QtGlobal>
#include <cmath>

class VView
{
public:
    // From seconds: each end times 0.2, rounded to the nearest unit, halves away from zero.
    VView(int startSeconds, int endSeconds)
        : start(qint16(std::lround(startSeconds * 0.2)))
        , end(qint16(std::lround(endSeconds * 0.2)))
    {
    }

    qint16 start;
    qint16 end;
};
