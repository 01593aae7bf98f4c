// The learner's notes at moments of lessons: the editor over the player area, and a note's
// row playing its lesson from the note's time.
#include "Win.h"

#include "WMain.h"
#include "WSide.h"
#include "library/Notes.h"
#include "library/SCourse.h"
#include "library/WMedia.h"
#include "media/Decoder.h"
#include "model/LibraryText.h"
#include "player/MNote.h"
#include "player/WFoot.h"
#include "player/WSlider.h"
#include "widgets/WDialog.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// A note that could not be stored is shown in full, so that its text is not lost.
void NotSaved(Win* win, const QString& text)
{
    auto* dialog = new WDialog(win);
    dialog->Button(QCoreApplication::translate("WDialog", "Close"), nullptr);
    dialog->Message(Win::tr("Note Not Saved.") + QLatin1String("<br><br>")
                        + text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")),
                    true);
}

// The editor closed: the lesson it paused plays again, unless another lesson opened since or
// something else holds it paused now (the learner paused it meanwhile through the media keys).
void EditorClosed(Win* win, quint64 run)
{
    if (run != 0 && win->opened.run == run && win->opened.hold == Playback::Hold::Editor)
        win->Play(true, Playback::Hold::None);
}

} // namespace

MNote* Win::NoteEditor()
{
    if (!noteEditor)
        noteEditor = new MNote(area);
    return noteEditor;
}

bool Win::NoteKeep()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!noteEditor || !noteEditor->isVisible())
        return true;
    // What ends here takes the lesson away: the editor's pause is not undone on the way.
    if (opened.hold == Playback::Hold::Editor)
        opened.hold = Playback::Hold::Learner;
    return noteEditor->Close(true);
}

void Win::NoteAdd()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A note belongs to a moment of a lesson that plays (or stands paused) at a position.
    if (!opened.IsMedia() || !progress.positioned || !decoder || NoteEditor()->isVisible())
        return;
    if (playing)
        Play(false, Playback::Hold::Editor);
    const quint64 run = opened.run;
    const QByteArray noteLid = opened.lid, noteCid = opened.cid, mid = opened.id;
    const int at = lastPosition;
    // Made while a cue shows: its words start the note, selected, so that typing replaces them.
    const QString cue = CaptionAt(at);
    NoteEditor()->Open(
        tr("Note at %1 in %2").arg(Notes::Time(at), LibraryText::Isolated(opened.title)), cue,
        [this, noteLid, noteCid, mid, at](const QString& text) {
            if (text.trimmed().isEmpty())
                return true; // nothing written, nothing kept
            // Refused once its course has left the library: shown, never stored under it.
            const bool stored = Notes::Add(noteLid, noteCid, mid, at, text.trimmed()) >= 0;
            if (!stored)
                NotSaved(this, text);
            NotesChanged();
            return stored;
        },
        [this, run] { EditorClosed(this, run); }, !cue.isEmpty());
}

void Win::NoteEdit(qint64 id)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const Notes::Note note = Notes::Find(id);
    if (note.id < 0 || NoteEditor()->isVisible())
        return;
    if (playing && opened.IsMedia())
        Play(false, Playback::Hold::Editor);
    const quint64 run = opened.run;
    NoteEditor()->Open(
        tr("Note at %1").arg(Notes::Time(note.time)), note.text,
        [this, id](const QString& text) {
            if (text.trimmed().isEmpty())
                return true; // deleting is the menu's own entry
            const bool stored = Notes::Edit(id, text.trimmed());
            if (!stored)
                NotSaved(this, text);
            NotesChanged();
            return stored;
        },
        [this, run] { EditorClosed(this, run); });
}

void Win::NoteOpen(const QByteArray& mid, int time)
{
    LessonAt(mid, time);
}

void Win::LessonAt(const QByteArray& mid, int time)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (opened.IsMedia() && opened.id == mid && opened.lid == lid && opened.cid == cid) {
        if (progress.positioned)
            Jump(time);
        else
            opened.jumpTo = time; // still loading: once it plays
        return;
    }
    WMedia* lesson = side->course->Lesson(mid);
    if (!lesson)
        return;
    Start(lesson, time);
    if (opened.IsMedia() && opened.id == mid)
        opened.jumpTo = time;
}

void Win::NotesChanged()
{
    side->course->ShowNotes();
    NoteTicks();
}

void Win::NoteTicks()
{
    Q_ASSERT(QThread::currentThread() == thread());
    QList<WSlider::Tick> ticks;
    if (opened.IsMedia())
        for (Notes::Note& note : Notes::OfCourse(opened.lid, opened.cid))
            if (note.mid == opened.id)
                ticks.append({note.time, std::move(note.text)});
    area->foot->slider->SetNotes(std::move(ticks));
}
