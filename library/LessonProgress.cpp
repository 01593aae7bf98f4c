#include "LessonProgress.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QThread>

namespace {

// Adds a stretch to a viewing report's list. A passage played again by the repeat counts once:
// its stretch joins the one that holds the passage already (the stretch closed at the jump
// back, or the one before it when that was too short to count).
void AddView(QList<VView>& list, const VView& view, bool repeats)
{
    VView* last = list.isEmpty() ? nullptr : &list.last();
    if (repeats && last && view.start <= last->end && view.end >= last->start) {
        last->start = qMin(last->start, view.start);
        last->end = qMax(last->end, view.end);
        return;
    }
    list.append(view);
}

} // namespace

void LessonProgress::Open(const QByteArray& lessonLid, const QByteArray& lessonCid,
                          const QByteArray& lesson)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    *this = LessonProgress();
    id = lesson;
    lid = lessonLid;
    cid = lessonCid;
    watched = Watched::Load(lid, cid, id);
}

void LessonProgress::ResumeAt(int seconds)
{
    lastPosition = seconds;
    stretchStart = seconds;
}

void LessonProgress::Played(int position, bool afterSeek, bool repeats, bool skipped)
{
    if (positioned && afterSeek && skipped && position > lastPosition) {
        lastPosition = position;
        return;
    }
    if (!positioned) {
        // The run's first position: where it really started (the resume point, or the
        // beginning when the run could not resume there).
        positioned = true;
        stretchStart = position;
    } else if (afterSeek) {
        CloseStretch();
        stretchStart = position;
        stretchRepeats = repeats;
    }
    lastPosition = position;
}

void LessonProgress::CloseStretch()
{
    if (!OpenCounts())
        return;
    // What was really played, for the course page: a union, so a repeat adds nothing twice.
    watched.Add(stretchStart, lastPosition);
    AddView(views, VView(stretchStart, lastPosition), stretchRepeats);
}

void LessonProgress::Ended(int duration)
{
    if (OpenCounts() && duration > lastPosition)
        watched.Add(lastPosition, duration);
}

Watched LessonProgress::Parts() const
{
    Watched parts = watched;
    if (OpenCounts())
        parts.Add(stretchStart, lastPosition);
    return parts;
}

QByteArray LessonProgress::Report(bool withOpen) const
{
    QList<VView> list = views;
    if (withOpen && OpenCounts())
        AddView(list, VView(stretchStart, lastPosition), stretchRepeats);
    if (list.isEmpty())
        return QByteArray();
    QByteArray report = id;
    QDataStream stream(&report, QIODevice::Append); // big-endian, the stream's default
    for (const VView& view : list)
        stream << view.start << view.end;
    return report;
}

ProgressStore::State LessonProgress::State(bool withOpen) const
{
    ProgressStore::State state;
    state.id = id;
    state.lid = lid;
    state.cid = cid;
    state.position = lastPosition;
    state.watched = withOpen ? Parts() : watched;
    const QByteArray report = Report(withOpen);
    if (!report.isEmpty())
        state.record = ProgressStore::Record(-1, lid, cid, report);
    return state;
}

bool LessonProgress::Checkpoint(QSqlError* error)
{
    if (!positioned)
        return true; // nothing played yet: what is stored stays
    const ProgressStore::State state = State(true);
    if (!ProgressStore::Save(state, error))
        return false;
    pendingStored = !state.record.isEmpty();
    return true;
}

int LessonProgress::Finish(ProgressStore::State* state, QSqlError* error)
{
    if (!positioned)
        return 0; // nothing played: the stored resume point stays
    CloseStretch();
    *state = State(false);
    const int upload = ProgressStore::Finish(*state, error);
    if (upload >= 0)
        pendingStored = false; // the stop removed it
    return upload;
}
