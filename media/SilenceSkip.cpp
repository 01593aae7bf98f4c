#include "SilenceSkip.h"

int SilenceSkip::Played(int second, bool afterSeek)
{
    if (second < 0)
        return -1;
    const int silence = sound.SilenceAt(second);
    if (afterSeek) {
        // The jump's landing keeps its silence visited wherever it landed; any other seek
        // makes the silence it lands in (or none) the one being visited.
        visited = jumping >= 0 ? jumping : silence;
        jumping = -1;
        return -1;
    }
    if (visited >= 0 && silence != visited && second * 1000 >= sound.silences[visited].end)
        visited = -1;
    if (silence < 0 || silence == visited)
        return -1;
    const int target = sound.SkipTarget(second);
    if (target < 0)
        return -1; // still in its first moment: asked again next second
    asked = silence;
    return target;
}
