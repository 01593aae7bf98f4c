// Real lessons for the media engine's tests: sources made by FFmpeg's lavfi generators (the
// `ffmpeg` program) and packed by `quillon pack` into cache files, in a folder of the test's.
//
//   EngineMedia media(dir.path());
//   const QByteArray lesson = media.Lesson("av");   // the packed cache file's bytes
//   int seconds = media.Duration("av");
//
// Kinds: "av" (640x360 H.264 + stereo AAC, 12 s, about 2.5 MB so that streaming takes
// several buffer fills), "a" (stereo AAC, 40 s), "long" (the same, 120 s), "mono" (1 channel, 4 s),
// "51" (5.1, 4 s), "gaps" (stereo AAC, 23 s: tones at 0-3, 10-13 and 20-23 s, silent between).
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class EngineMedia
{
public:
    explicit EngineMedia(const QString& folder);

    // Makes (once) and returns the packed lesson of a kind; empty on failure (see Errors()).
    QByteArray Lesson(const QString& kind);
    // Path of the packed lesson file of a kind (after Lesson).
    QString LessonPath(const QString& kind) const;
    int Duration(const QString& kind) const { return durations.value(kind); }
    QString Errors() const { return errors; }

private:
    QString folder;
    QMap<QString, QByteArray> lessons;
    QMap<QString, int> durations;
    QString errors;
};
