// The sound measurement of `quillon course make`: one pass over a lesson's source through
// FFmpeg's "ebur128" (integrated loudness and true peak, EBU R128 / ITU-R BS.1770) and
// "silencedetect" filters, giving the lesson's loudness gain and its long silent stretches
// (LessonSound, the document item's "gain" and "sil").
//
// The gain brings the lesson's integrated loudness to TargetLufs, -16 LUFS: the level AES TD1004
// recommends for speech streamed to listeners who set their own volume (podcasts, lectures);
// EBU R128's -23 LUFS is for broadcast, heard at a controlled level, and would leave spoken
// lessons quiet beside everything else on a laptop. The gain is kept within MinGain..MaxGain:
// a lesson that is nearly silent is not lifted to hiss; the player's limiter (after the gain)
// keeps lifted peaks under full scale.
//
// Blocking, on the calling thread; shares nothing. `stop` ends it at the next packet.
#pragma once

#include "media/LessonSound.h"

#include <QString>
#include <atomic>

class SoundScan
{
public:
    static constexpr double TargetLufs = -16.0;
    static constexpr double MinGain = -20.0, MaxGain = 30.0;
    // Silences: at least this long and below this level.
    static constexpr double SilenceSeconds = 2.0;
    static constexpr double SilenceDb = -45.0;
    // Below this integrated loudness (the measurement's own gate sits at -70) nothing is
    // spoken: no gain.
    static constexpr double QuietLufs = -69.0;

    bool hasSound = false; // the source has a sound track
    double loudness = -70; // integrated, LUFS
    double truePeak = -200; // dBTP
    LessonSound sound; // gain (when measurable) and silences

    // Measures `input`. False with *error when it cannot be read or decoded; a source without
    // a sound track is measured (hasSound false, no gain, no silences).
    bool Measure(const QString& input, const std::atomic<bool>* stop, QString* error);
};
