// What the pages (the course list and course page, their rows, the exam panel, the download
// list) may ask of the window that holds them: the one seam between the pages and the window.
// The window implements it; a page finds it through its own top-level widget (Of) whenever it
// asks, and keeps no pointer to it, so a page taken out of its window simply gets nullptr.
// Main (interface) thread only, like every widget.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <functional>

class QSqlError;
class WContent;
class WMedia;

class Shell
{
public:
    virtual ~Shell() = default;

    // The shell of the window `widget` is in, or nullptr (a page on its own, in a test).
    static Shell* Of(const QWidget* widget)
    {
        return widget ? dynamic_cast<Shell*>(widget->window()) : nullptr;
    }

    // The open course's keys (empty when none is open).
    virtual QByteArray CourseLid() const = 0;
    virtual QByteArray CourseCid() const = 0;

    // Opens a course; with `resume`, Continue of its page follows once the page is built.
    virtual void Course(const QByteArray& lid, const QByteArray& cid, bool resume = false) = 0;
    // Closes the open course and shows the courses list (the course page's back button). Does
    // nothing while an exam runs.
    virtual void CloseCourse() = 0;
    // Shows the courses list again, rebuilt from the database.
    virtual void Home() = 0;

    // Opens a content as a click does; a media content plays from `at` seconds when given,
    // else from where it resumes.
    virtual void Start(WContent* content, int at = -1) = 0;
    // Deletes a lesson's downloaded file (stopping it first when it plays).
    virtual void Remove(WMedia* media) = 0;
    // A lesson of the open course was put on the download list as row `row`.
    virtual void Queued(int row, const QByteArray& mid, int low, int size, const QString& title)
        = 0;

    // A note's row was clicked: its lesson from the note's time.
    virtual void NoteOpen(const QByteArray& mid, int time) = 0;
    // Plays a lesson of the open course from `time` seconds, started as a click on its row
    // starts it (its gate and a running exam refuse it as they refuse the click); a seek when
    // it is the open lesson.
    virtual void LessonAt(const QByteArray& mid, int time) = 0;
    // Fetches a caption file of the open course into its folder's "cap/" unless it is there;
    // `done` gets whether it is there now. Not called when the window is gone; a course closed
    // meanwhile gets false.
    virtual void CaptionFetch(const QString& file, const std::function<void(bool)>& done) = 0;
    // Edits a stored note.
    virtual void NoteEdit(qint64 id) = 0;
    // The notes changed: the course page shows them again.
    virtual void NotesChanged() = 0;

    // Queues an upload record (and posts it unless `queueOnly`).
    virtual void Upload(int id, QByteArray body, bool queueOnly) = 0;
    // Asks the server whether an exam may start; `done` gets (error, wait in seconds) unless
    // the window is gone.
    virtual void ExamCheck(const QByteArray& body, const std::function<void(int, int)>& done) = 0;
    // An exam of the open course was passed: the learner's document of the course records it.
    virtual void ExamPassed(const QByteArray& examId) = 0;

    // The database error dialog (false for no error); `retry` runs the failed action again.
    virtual bool DbError(const QSqlError& error, std::function<void()> retry = {}) = 0;
};
