// The demo course of `quillon course new`: source media generated with the ffmpeg program
// (test patterns and tones), packed into lesson files with `quillon pack`, pictures, and a
// course.json that uses every kind of item (video lessons with chapters, an audio lesson, a
// text page with pictures, a downloads page, a gating online exam, an inactive item).
#pragma once

#include <QByteArray>
#include <QString>

class DemoCourse
{
public:
    // Writes the course into folder (created; must be empty or missing). lessonSeconds is the
    // length of each generated lesson. owner: 12 bytes, or empty for a random one.
    static bool Create(const QString& folder, int lessonSeconds, const QByteArray& owner,
                       QString* error);
};
