// The caption tracks `quillon course make` finds for a recording: caption files beside it named
// after it ("intro.vtt", "intro.fa.srt", "intro.en.ass" for "intro.mp4") and the text subtitle
// streams inside it (SubRip, WebVTT, SubStation, MP4 timed text), each read into tidy cues.
//
// Tidy cues are what a learner can follow: sorted by start, none past the lesson's end, and no
// two on screen at once (an earlier cue ends where the next one starts; cues with one start
// are one cue). Overlaps are the source's timing, not damage: they are no bad line.
//
// Static functions without state; blocking file and FFmpeg reads on the calling thread.
#pragma once

#include "captions/Cue.h"
#include "captions/WebVtt.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class CaptionSource
{
public:
    struct Track
    {
        QString origin; // what the summary calls it: "2 Intro/intro.fa.srt", "intro.mkv stream 2"
        QString lang; // BCP 47, empty when not known
        QList<Cue> cues; // tidy
        WebVtt::Report report; // kept, and the first bad line of the source
        QByteArray encoding; // the text encoding read (files only)
        QString error; // why nothing could be read, when cues is empty
    };

    // The suffixes of caption files: vtt, srt, ass, ssa.
    static const QStringList& Suffixes();
    // Whether the caption file `captionName` belongs to the recording `mediaName` (file names,
    // one folder): its name without the suffix is the recording's, or the recording's plus a
    // language part (".fa", ".pt-BR", ".eng"), returned in *lang as a BCP 47 tag.
    static bool BelongsTo(const QString& captionName, const QString& mediaName, QString* lang);

    // Reads a caption file (by its suffix) in the encoding CaptionText finds for `lang`, or in
    // `encoding` when it is not empty.
    static Track ReadFile(const QString& path, const QString& origin, const QString& lang,
                          const QByteArray& encoding, qint64 lengthMs);
    // Reads the text subtitle streams of a media file, in stream order. A file FFmpeg cannot
    // read has none.
    static QList<Track> ReadStreams(const QString& path, const QString& origin, qint64 lengthMs);

    // A BCP 47 tag from a file name's language part or a stream's language tag: "eng" -> "en",
    // "PT_br" -> "pt-BR"; empty for "und", "mul", "zxx" and what is no language tag.
    static QString Tag(const QString& code);
    // A readable name of a tag's language in that language ("English", "فارسی"); the tag when
    // the language is not known.
    static QString Label(const QString& tag);
    // Sorts, drops cues at or after `lengthMs` (>= 0) and cuts those that run past it, and
    // removes overlaps as the header says.
    static QList<Cue> Tidy(QList<Cue> cues, qint64 lengthMs);
};
