// What `quillon course make` measured of a lesson's sound, as its course document item keeps it:
// "gain", the change in dB that brings the lesson to the course's speech loudness, and "sil",
// its long silent stretches as [start, end] pairs in milliseconds. Both keys are optional: a
// document made before they existed, or a lesson without a sound track, has neither.
//
// A value type; any thread.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QVector>

class LessonSound
{
public:
    static constexpr const char* GainKey = "gain";
    static constexpr const char* SilencesKey = "sil";
    // A skip lands this far before a silence ends and starts no earlier than this far after it
    // began, so that the last breath before and the first after are heard.
    static constexpr int EdgeMs = 400;

    struct Silence
    {
        int start = 0; // milliseconds, start < end
        int end = 0;
    };

    bool hasGain = false;
    double gainDb = 0;
    QVector<Silence> silences; // sorted by start, disjoint

    // Reads the keys of one item; malformed values are left out (no gain, no such silence).
    static LessonSound FromItem(const QJsonObject& item);
    // Writes the keys into an item (removing those it has no value for).
    void ToItem(QJsonObject* item) const;
    // The item of lesson `id` (12 bytes) anywhere in a document's item tree; empty when none.
    static QJsonObject FindItem(const QJsonArray& items, const QByteArray& id);

    // Where to jump from second `second` of playback when skipping silences: the second just
    // before the end of the silence it lies in (edges excepted), or -1 when it lies in none
    // or the jump would gain less than a second.
    int SkipTarget(int second) const;
    // The index of the silence that holds second `second` (edges included), or -1.
    int SilenceAt(int second) const;
};
