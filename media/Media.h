// What the media engine needs to know about one lesson: its content identifier and, for the
// normal file [0] and the low-complexity file [1], the media size and the content-server host
// mask (bit n set = host pair n carries it). The course page's lesson widget derives from it;
// a decoder run copies this part when it is queued, so the widget may go while the run plays.
#pragma once

#include "LessonSound.h"

#include <QByteArray>

class Media
{
public:
    Media() = default;
    Media(const Media&) = default;
    Media& operator=(const Media&) = default;
    virtual ~Media() = default;

    QByteArray contentId; // the lesson's content identifier, 12 bytes (names its cache file)
    int sizes[2] = {0, 0}; // container size in bytes, without the cache-file header
    int hostMasks[2] = {0, 0};
    bool audio = false; // an audio lesson (no video stream expected)
    LessonSound sound; // its measured loudness gain and silences, when the document has them
};
