// A track's cues in start order, and which of them show at a moment. Cues may overlap (WebVTT
// allows it): every cue with start <= t < end shows at t.
//
// Thread rule: a value; whoever holds one uses it on one thread (the player's owner on the main
// thread, `quillon play` on its own).
#pragma once

#include "Cue.h"

#include <QList>
#include <QVector>

class CueTimeline
{
public:
    CueTimeline() = default;
    // Sorts a copy of `cues` by start (stable).
    explicit CueTimeline(const QList<Cue>& cues);

    const QList<Cue>& Cues() const { return cues; }
    bool IsEmpty() const { return cues.isEmpty(); }
    int Size() const { return cues.size(); }
    const Cue& At(int index) const { return cues.at(index); }

    // The indices of the cues showing at `ms`, in start order.
    QVector<int> Showing(qint64 ms) const;
    // The last cue that started at or before `ms` (showing or not), -1 before the first: the
    // transcript's current line.
    int Current(qint64 ms) const;

private:
    QList<Cue> cues;
    // longest[i]: the latest end among cues 0..i, so a search can stop early.
    QVector<qint64> latestEnd;
};
