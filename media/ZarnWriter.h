// Packs a media file into a lesson cache file: the 184-byte version-3 header (CacheFile.h)
// followed by a zarn container.
//
// The input is anything FFmpeg reads (MP4, M4A, MKV, ...) with one AAC audio stream and, for
// a video lesson, one H.264 video stream; other codecs are refused. Packets are copied
// unchanged (no re-encoding), one leading flag byte each (the source packet's flags), in
// decoding order, interleaved so that each video packet stands before the first audio packet
// whose timestamp is not earlier than its decoding timestamp. IDR frames become seek points
// (kind 2), other key frames kind 3, other video frames kind 1.
//
// Used by `quillon pack` and, in-process, by `quillon course new`. Blocking, no threads of its
// own; safe to call from any thread (it shares nothing).
#pragma once

#include <QString>
#include <QtGlobal>

class ZarnWriter
{
public:
    // What a course document needs for the file, and a little more for the tools.
    struct Result
    {
        qint64 mediaSize = 0; // the container's size in bytes (the file less its header)
        int duration = 0; // whole seconds: the container's D
        qint64 milliseconds = 0; // the same length before rounding: what the lesson lasts
        int audioPackets = 0; // A
        int videoPackets = 0; // V (0 for an audio lesson)
        int seekPoints = 0; // video entries of kind 2
        int otherKeyFrames = 0; // video entries of kind 3
    };

    // Reads `input` and writes `output` (atomically: nothing is left behind on failure).
    // On failure returns false and sets *error to a message for the user.
    static bool Pack(const QString& input, const QString& output, Result* result, QString* error);

    // The same, with just the two numbers a course document needs.
    static bool Pack(const QString& input, const QString& output, qint64* mediaSize,
                     int* durationSeconds, QString* error);
};
