// One caption cue: its text shows from `start` to `end`, in milliseconds from the lesson's start.
// A plain value; tracks hold them sorted by start (CueTimeline).
#pragma once

#include <QString>
#include <QtGlobal>

struct Cue
{
    qint64 start = 0;
    qint64 end = 0;
    // The cue's text, lines separated by '\n', WebVTT markup (<i>, <b>, <c>, <v ...>) as written.
    QString text;
    // The WebVTT cue settings as written ("line:10% align:start"); empty when none were given.
    QString settings;

    bool operator==(const Cue& o) const
    {
        return start == o.start && end == o.end && text == o.text && settings == o.settings;
    }
};
