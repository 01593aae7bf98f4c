// What the window keeps of the content it has open. The course page owns the content's row
// and deletes its rows whenever a course is opened again, so everything that stopping,
// reporting, the footer and the error panel need of the content is copied here when it opens;
// the row itself is reached only through guarded pointers (Win::current, Win::media).
//
// Thread: main thread only (the window's).
#pragma once

#include "captions/CaptionTrack.h"
#include "library/WContent.h"
#include "library/WMedia.h"
#include "media/SilenceSkip.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QVector>

struct Playback
{
    // What holds the open lesson paused: only that resumes it. The learner's pause (the play
    // key and button, the media controls) ends only by their own act; the note editor's when
    // the editor closes, the lost focus's when the window is active again. A run that starts
    // again under the lesson (a file fetched anew) plays only when nothing holds it.
    enum class Hold { None, Learner, Editor, Focus };

    QByteArray id; // the content's identifier; empty when nothing is open
    QByteArray lid, cid; // the course it belongs to
    int type = -1; // WContent::TYPE of the open content, -1 when nothing is open
    // The decoder run of an open media content (Decoder::Start), 0 when none: the engine's
    // signals of every other run are dropped, however late they arrive.
    quint64 run = 0;
    // Of a media content: what the footer and the player area show while it plays.
    bool audio = false;
    int duration = 0; // seconds
    QString title;
    QString image;
    QList<WMedia::Chapter> chapters;
    PreviewSheet sheet; // its preview sheet, kept in `folder`'s "data/" (not Valid(): none)
    QString cacheFile; // its cache file, which previews of a lesson without a sheet read
    // Its caption tracks, kept in `folder`'s "cap/", and, per track, whether its file is here
    // (1), being fetched (0) or unavailable (-1: the server did not have it), and the tracks
    // shown (indices, bottom first; empty: captions off).
    QList<CaptionTrack> captions;
    QVector<int> captionState;
    QVector<int> captionShown;
    QDir folder; // the course folder its files are kept in
    // The A-B repeat of the open lesson in seconds, -1 when unset: playback returns to the
    // start whenever it reaches the end. It ends with the lesson, as this record does.
    int repeatStart = -1;
    int repeatEnd = -1;
    // The repeat's jump back is requested and its first position has not arrived yet.
    bool repeatJump = false;
    // Of a media content (its progress is Win::progress): when the course page last showed the
    // watched parts, and the last checkpoint of the progress (ms clock; Win::Checkpoint).
    qint64 watchShown = 0;
    qint64 checkpointed = 0;
    int jumpTo = -1; // a note's time to seek to once the run reports its first position
    // "Skip silences": the lesson's stored silences, and whether a jump over one is requested
    // and its first position has not arrived yet (that position goes on the stretch watched).
    SilenceSkip skip;
    bool skipJump = false;
    Hold hold = Hold::None;

    bool Open() const { return type >= 0; }
    bool IsMedia() const { return type == WContent::MEDIA; }
};
