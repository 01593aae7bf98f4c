// The learner's notes at moments of lessons: the editor over the player area, and a note's
// row playing its lesson from the note's time.
#include "Win.h"

#include "app/WDialog.h"
#include "library/Notes.h"
#include "library/SCourse.h"
#include "library/WMedia.h"
#include "library/WSide.h"
#include "media/Decoder.h"
#include "player/MNote.h"
#include "player/WMain.h"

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

} // namespace

MNote* Win::NoteEditor()
{
    if (!noteEditor)
        noteEditor = new MNote(area);
    return noteEditor;
}

void Win::NoteAdd()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A note belongs to a moment of a lesson that plays (or stands paused) at a position.
    if (!opened.IsMedia() || !opened.positioned || !decoder || NoteEditor()->isVisible())
        return;
    const bool resume = playing;
    if (resume)
        PlayToggle();
    const quint64 run = opened.run;
    const QByteArray noteLid = opened.lid, noteCid = opened.cid, mid = opened.id;
    const int at = lastPosition;
    NoteEditor()->Open(
        tr("Note at %1 in %2").arg(Notes::Time(at), opened.title), QString(),
        [this, noteLid, noteCid, mid, at](const QString& text) {
            if (text.trimmed().isEmpty())
                return; // nothing written, nothing kept
            if (Notes::Add(noteLid, noteCid, mid, at, text.trimmed()) < 0)
                NotSaved(this, text);
            NotesChanged();
        },
        [this, run, resume] {
            // Only the run that was paused resumes: another lesson may have started since.
            if (resume && run != 0 && opened.run == run && !playing)
                PlayToggle();
        });
}

void Win::NoteEdit(qint64 id)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const Notes::Note note = Notes::Find(id);
    if (note.id < 0 || NoteEditor()->isVisible())
        return;
    const bool resume = playing && opened.IsMedia();
    if (resume)
        PlayToggle();
    const quint64 run = opened.run;
    NoteEditor()->Open(
        tr("Note at %1").arg(Notes::Time(note.time)), note.text,
        [this, id](const QString& text) {
            if (text.trimmed().isEmpty())
                return; // deleting is the menu's own entry
            if (!Notes::Edit(id, text.trimmed()))
                NotSaved(this, text);
            NotesChanged();
        },
        [this, run, resume] {
            if (resume && run != 0 && opened.run == run && !playing)
                PlayToggle();
        });
}

void Win::NoteOpen(const QByteArray& mid, int time)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (opened.IsMedia() && opened.id == mid && opened.lid == lid && opened.cid == cid) {
        if (opened.positioned)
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
}
