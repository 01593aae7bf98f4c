// What a lesson's progress leaves in the database, written so that a crash, a power cut or a
// full disk at any moment loses at most the last few seconds and never sends a report twice:
//  - the resume point (`metas`, key 0: `num` = seconds; an exam keeps its retake wait there),
//  - the watched parts (`watched`),
//  - the pending viewing report of the lesson that is open (`metas`, key 1: `buf` = the whole
//    upload record as it would be queued, with its owner and course ids), replaced at each
//    checkpoint and turned into an upload when the lesson stops.
// A checkpoint and a stop are each one transaction. At start-up, a pending report that no stop
// turned into an upload (the program died) is queued once: its upload row is inserted and the
// pending row removed in one transaction, so a crash at any moment queues it once or not at all.
//
// Thread rule: main thread only (the database's connection rule).
#pragma once

#include "Watched.h"

#include <QByteArray>
#include <QSqlError>

class ProgressStore
{
public:
    struct State
    {
        QByteArray id; // the lesson's identifier (12 bytes)
        QByteArray lid, cid; // the course it belongs to
        int position = 0; // the resume point, seconds
        Watched watched; // every part played, the stretch being watched included
        QByteArray record; // the viewing report's upload record; empty when nothing counts yet
    };

    // The periodic checkpoint: resume point, watched parts and pending report together.
    // False (with the error) when the transaction failed: nothing of it was written.
    static bool Save(const State& state, QSqlError* error = nullptr);

    // The lesson stops: resume point and watched parts, the report queued in `uploads` and the
    // pending report removed, together. Returns the new upload row's id, 0 when there was no
    // report to queue, -1 when the transaction failed (nothing of it was written).
    static int Finish(const State& state, QSqlError* error = nullptr);

    // Start-up: every pending report left behind is moved into the upload queue. Returns how
    // many were queued (0 also when the move failed: they stay pending for the next start).
    static int QueueLeftBehind();

    // The stored resume point of a lesson, 0 when there is none.
    static int Position(const QByteArray& id);
    // The pending report's record of a lesson, empty when none.
    static QByteArray Pending(const QByteArray& id);

    // An exam's row under the same key: the time its retake wait counts from, in seconds since
    // the epoch (0 when there is none). Writing it is best effort: a failure only shortens the
    // wait.
    static qint64 WaitFrom(const QByteArray& exam);
    static void SetWaitFrom(const QByteArray& exam, qint64 seconds);

    // An upload record: kind byte (109 - kind), format 2, owner and course ids, the payload (a
    // viewing report is kind -1).
    static QByteArray Record(int kind, const QByteArray& lid, const QByteArray& cid,
                             const QByteArray& payload);
};
