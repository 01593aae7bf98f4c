// The progress of the lesson open in the player: where it resumes, the stretches watched since
// it opened (the viewing report is built from them), every part of it ever played (the watched
// share) and their storing through ProgressStore. Not a widget: the window owns one and feeds it
// the run's positions; a test drives it with a database and no window.
//
// A stretch runs from where playback started, or landed after a seek, to the last position. It
// closes at the next seek and when the lesson stops; one of 5 s or less is dropped. A stretch
// begun by the A-B repeat's jump back plays a passage again, so it is merged into the last
// stretch when they overlap: a repeated passage is reported once.
//
// Thread rule: main thread only (the database's connection rule).
#pragma once

#include "ProgressStore.h"
#include "Watched.h"
#include "player/VView.h"

#include <QByteArray>
#include <QList>

class QSqlError;

class LessonProgress
{
public:
    // A lesson opens, nothing of it played yet: its parts played before come from the database.
    void Open(const QByteArray& lid, const QByteArray& cid, const QByteArray& id);
    // Where its run is asked to start: position and stretch stand there until the run reports
    // where it really started (a stop before that keeps the stored resume point).
    void ResumeAt(int seconds);
    // The lesson closes: nothing is open any more (what was stored stays).
    void Close() { *this = LessonProgress(); }

    // A whole second played. The first marks where the run really started; one after a seek
    // closes the stretch being watched and starts the next one there (`repeats`: the seek was
    // the A-B repeat's jump back), except after a jump over a silence (`skipped`, "Skip
    // silences"): the stretch goes on across it, so the silence counts as watched.
    void Played(int position, bool afterSeek, bool repeats, bool skipped = false);
    // Ends the stretch being watched at the last position (dropped at 5 s or less).
    void CloseStretch();
    // The run played to the lesson's end (`duration`, whole seconds): the part after the last
    // whole second reported counts as watched too, so a lesson played through is watched
    // whole. Only the watched parts grow; the viewing report keeps the positions reported.
    void Ended(int duration);

    // Every part played so far: stored, closed and the stretch being watched.
    Watched Parts() const;
    // The viewing report: the lesson's id, then each stretch's start and end as 16-bit
    // big-endian numbers (VView); empty when no stretch counts. `withOpen` adds the stretch being
    // watched as closing it would.
    QByteArray Report(bool withOpen = false) const;
    // What the database gets now (resume point, watched parts, the report's upload record);
    // `withOpen` counts the stretch being watched as if it closed now.
    ProgressStore::State State(bool withOpen) const;

    // The periodic checkpoint (ProgressStore::Save) of the state with the stretch being watched.
    // False when nothing of it was written: all of it stays here for the next try. Before the
    // run's first position it writes nothing (the stored state stays) and is true.
    bool Checkpoint(QSqlError* error = nullptr);
    // The lesson stops: the stretch being watched closes and `state` (what is stored) is written
    // by ProgressStore::Finish, the report queued. Its result: the upload row, 0 when nothing
    // was reported, -1 when nothing of it was written. Before the run's first position it
    // writes nothing (the stored resume point stays) and is 0.
    int Finish(ProgressStore::State* state, QSqlError* error = nullptr);

    QByteArray id; // the lesson's identifier; empty while nothing is open
    QByteArray lid, cid; // the course it belongs to
    // The run reported a position: until then the stored resume point stays as it is.
    bool positioned = false;
    int lastPosition = 0; // seconds
    int stretchStart = 0; // start of the stretch being watched, seconds
    // The stretch being watched began at an A-B repeat's jump back (see above).
    bool stretchRepeats = false;
    QList<VView> views; // the closed stretches, in the report's order
    Watched watched; // the parts played before and the stretches closed since it opened
    // The database holds a pending viewing report of it (the last checkpoint wrote one).
    bool pendingStored = false;

private:
    // The stretch being watched counts (when it closes, or as if it closed now): the run has
    // reported a position and it is longer than 5 s.
    bool OpenCounts() const { return positioned && lastPosition - stretchStart > 5; }
};
