/*
 * Sorts cues by start and keeps a running maximum of their ends, so a lookup can binary-search to
 * a moment and walk back no further than needed.
 */
#include "CueTimeline.h"

#include <algorithm>

CueTimeline::CueTimeline(const QList<Cue>& list)
    : cues(list)
{
    std::stable_sort(cues.begin(), cues.end(),
                     [](const Cue& a, const Cue& b) { return a.start < b.start; });
    latestEnd.reserve(cues.size());
    qint64 latest = 0;
    // Ends 5, 3, 9 give 5, 5, 9.
    for (const Cue& cue : cues)
        latestEnd.append(latest = qMax(latest, cue.end));
}

int CueTimeline::Current(qint64 ms) const
{
    // Finds the first cue starting after `ms`; with starts 0, 10, 10 and ms 10 that is index 3,
    // giving 2.
    const auto after = std::upper_bound(cues.begin(), cues.end(), ms,
                                        [](qint64 t, const Cue& cue) { return t < cue.start; });
    return int(after - cues.begin()) - 1;
}

QVector<int> CueTimeline::Showing(qint64 ms) const
{
    QVector<int> showing;
    // Walk back from the last cue started; stop once no earlier cue can still be showing.
    for (int i = Current(ms); i >= 0 && latestEnd[i] > ms; --i)
        if (cues[i].end > ms)
            showing.prepend(i);
    return showing;
}
