// "Skip silences" while a lesson plays: fed every second played, it says when to jump over one
// of the lesson's stored silences and where to. Each silence is jumped once per visit: after the
// jump it is not jumped again until playback has passed its end (a jump that lands on a key
// frame before the silence plays the rest of it rather than jumping in a loop). A seek of the
// learner's into a silence plays that silence (the learner went there on purpose).
//
// A value type owned by whoever feeds the run's positions (the window, `quillon play`).
#pragma once

#include "LessonSound.h"

class SilenceSkip
{
public:
    SilenceSkip() = default;
    explicit SilenceSkip(const LessonSound& sound)
        : sound(sound)
    {
    }

    // Second `second` is playing (`afterSeek`: the first after a seek, the jump's own
    // included). The second to seek to, or -1 to play on.
    int Played(int second, bool afterSeek);
    // The seek Played asked for is on its way (when it could not be made, the next second
    // asks again).
    void Jumped() { jumping = asked; }

private:
    LessonSound sound;
    int visited = -1; // the silence played through or jumped over, until playback passes its end
    int asked = -1; // the silence of the last jump asked for
    int jumping = -1; // the silence of the jump on its way, until its first second
};
