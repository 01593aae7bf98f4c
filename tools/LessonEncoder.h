// Turns any media file FFmpeg reads into a lesson cache file: inputs with H.264 video (or none)
// and AAC audio are packed as they are (ZarnWriter); anything else is first re-encoded through
// libavcodec (libx264 and FFmpeg's own AAC encoder) into a temporary MP4 beside the output,
// then packed. An input without video stays an audio lesson; cover art is not video.
//
// Used by `quillon pack --encode` and `quillon course make`. Blocking; runs on the calling
// thread and shares nothing, so it may be called from any thread. `stop` may be set from
// another thread (a signal handler): the work then ends at the next packet, removes what it
// wrote and fails with Interrupted() true.
#pragma once

#include "media/ZarnWriter.h"

#include <QString>
#include <atomic>
#include <functional>

class LessonEncoder
{
public:
    struct Options
    {
        int crf = 23; // libx264 constant rate factor: lower is better and larger
        QString preset = QStringLiteral("veryfast"); // libx264 speed preset
        int maxHeight = 720; // larger pictures are scaled down, keeping their aspect
        int audioBitrate = 0; // bits per second; 0: 96 kbit/s mono, 128 kbit/s stereo
    };

    // Seconds of the input done and its whole length (0 when unknown); called on the
    // encoding thread, about every packet.
    using Progress = std::function<void(double done, double total)>;

    LessonEncoder(const Options& options, const std::atomic<bool>* stop = nullptr)
        : options(options)
        , stop(stop)
    {
    }

    // Packs input into output (written atomically), re-encoding first when the codecs do not
    // fit a lesson. *encoded tells whether it did. On failure returns false with *error.
    bool Pack(const QString& input, const QString& output, const Progress& progress,
              ZarnWriter::Result* result, bool* encoded, QString* error);

    // Whether input can be packed as it is; otherwise *why says which stream does not fit.
    static bool Fits(const QString& input, QString* why);

    // Re-encodes input into an MP4 file mp4 (H.264 + AAC, or AAC alone).
    bool Encode(const QString& input, const QString& mp4, const Progress& progress, QString* error);

    bool Interrupted() const { return interrupted; }

    // The option checks shared by the commands: a message, or empty when the options are good.
    static QString Check(const Options& options);

private:
    Options options;
    const std::atomic<bool>* stop;
    bool interrupted = false;
};
