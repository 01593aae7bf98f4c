/*
 * Picks a time pattern from the lesson length, then formats the position or the time left with it,
 * so Duration has to run before Playing.
 */
#include "LTime.h"

#include <QTime>

LTime::LTime(QWidget* parent)
    : QLabel(QStringLiteral("00:00:00"), parent)
{
}

QString LTime::Format(int duration)
{
    if (duration <= 59)
        return QStringLiteral("ss");
    if (duration <= 599)
        return QStringLiteral("m:ss");
    if (duration <= 3599)
        return QStringLiteral("mm:ss");
    return QStringLiteral("h:mm:ss");
}

void LTime::Duration(int seconds)
{
    duration = seconds;
    format = Format(seconds);
}

void LTime::Playing(int seconds)
{
    position = seconds;
    auto text = [this](int s) { return QTime(0, 0).addSecs(s).toString(format); };
    // With duration 90 and position 30 the pattern is "m:ss": the text is "0:30/1:30", or
    // "-1:00/1:30" when remaining is set.
    setText((remaining ? QLatin1String("-") + text(duration - seconds) : text(seconds))
            + QLatin1Char('/') + text(duration));
}

void LTime::mouseReleaseEvent(QMouseEvent*)
{
    remaining = !remaining;
    Playing(position);
}
