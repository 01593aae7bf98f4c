/*
 * Moves a lesson's loudness gain and silences between its course document item and memory, and
 * works out from them where playback may jump. Reading leaves the silences sorted and disjoint, so
 * SilenceAt can return its first match and SkipTarget can rely on that stretch's end. Positions
 * come in as whole seconds, while silences are kept in milliseconds.
 */
#include "LessonSound.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

LessonSound LessonSound::FromItem(const QJsonObject& item)
{
    LessonSound sound;
    const QJsonValue gain = item.value(QLatin1String(GainKey));
    // A gain beyond ±60 dB is no measurement of speech: the document is damaged.
    if (gain.isDouble() && std::isfinite(gain.toDouble()) && qAbs(gain.toDouble()) <= 60) {
        sound.hasGain = true;
        sound.gainDb = gain.toDouble();
    }
    for (const QJsonValue& value : item.value(QLatin1String(SilencesKey)).toArray()) {
        const QJsonArray pair = value.toArray();
        if (pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
            continue;
        const double start = pair.at(0).toDouble(), end = pair.at(1).toDouble();
        // The upper bound keeps both values within int before they are converted.
        if (start >= 0 && end > start && end < 1e9)
            sound.silences.append({int(start), int(end)});
    }
    std::sort(sound.silences.begin(), sound.silences.end(),
              [](const Silence& a, const Silence& b) { return a.start < b.start; });
    // Overlapping pairs (a hand-edited document) merge into one.
    QVector<Silence> merged;
    // With the list sorted by start, only the last merged stretch can reach the next one:
    // 1000-3000 and 2000-5000 become 1000-5000.
    for (const Silence& s : sound.silences) {
        if (!merged.isEmpty() && s.start <= merged.last().end)
            merged.last().end = qMax(merged.last().end, s.end);
        else
            merged.append(s);
    }
    sound.silences = merged;
    return sound;
}

void LessonSound::ToItem(QJsonObject* item) const
{
    item->remove(QLatin1String(GainKey));
    item->remove(QLatin1String(SilencesKey));
    // Stored to a tenth of a dB, so -3.456 is read back as -3.5.
    if (hasGain)
        item->insert(QLatin1String(GainKey), std::round(gainDb * 10) / 10);
    if (!silences.isEmpty()) {
        QJsonArray list;
        for (const Silence& s : silences)
            list.append(QJsonArray {s.start, s.end});
        item->insert(QLatin1String(SilencesKey), list);
    }
}

QJsonObject LessonSound::FindItem(const QJsonArray& items, const QByteArray& id)
{
    const QString hex = QString::fromLatin1(id.toHex());
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("_id")).toString().compare(hex, Qt::CaseInsensitive) == 0)
            return item;
        // Searches depth first; an empty object means that this branch has no match.
        const QJsonObject inner = FindItem(item.value(QLatin1String("items")).toArray(), id);
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}

int LessonSound::SilenceAt(int second) const
{
    const int ms = second * 1000;
    // The end is exclusive: a silence of 10000-15000 holds second 14 but not second 15.
    for (int i = 0; i < silences.size(); ++i)
        if (ms >= silences[i].start && ms < silences[i].end)
            return i;
    return -1;
}

int LessonSound::SkipTarget(int second) const
{
    const int i = SilenceAt(second);
    if (i < 0)
        return -1;
    const Silence& s = silences[i];
    // Playback positions are whole seconds: the second reported covers [second, second + 1).
    if (second * 1000 < s.start + EdgeMs)
        return -1;
    // For a silence of 10000-15000, second 10 is too early (10000 < 10400), second 11 jumps to
    // 14600 / 1000 = 14, and second 14 stays because nothing is gained.
    const int target = (s.end - EdgeMs) / 1000;
    return target > second ? target : -1;
}
