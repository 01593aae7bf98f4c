// The program's only top-level window: player area, side panel, playback machinery, the
// network manager for all of the window's requests, and the state of the open course and
// the lesson being played.
//
// Thread rule: the window and everything it owns live on the main thread; the decoder's
// signals reach it through queued connections.
//
// The implementation is split by area so that no file grows into a god window:
//   Win.cpp          construction, teardown, database error dialog
//   WinInput.cpp     keyboard, mouse, focus, resize, close, seek/volume/rate, display sleep
//   WinPlayback.cpp  Start, Stop, Remove, ExamActive and the decoder's signal handlers
//   WinCourse.cpp    course opening and synchronisation, images
//   WinServer.cpp    upload queue, update check, online exam check
//   WinNotes.cpp     the learner's notes: adding, editing, playing from a note
//   WinCaptions.cpp  the transcript panel and caption files fetched from the server
#pragma once

#include "Playback.h"
#include "captions/CaptionTrack.h"
#include "library/LessonProgress.h"
#include "library/Shell.h"
#include "media/RunSettings.h"

#include <QDir>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class Decoder;
class EndSignals;
class FramePreviews;
class MediaControls;
class MKeys;
class MNote;
class QKeyEvent;
class QFontMetrics;
class QGridLayout;
class QJsonArray;
class QPushButton;
class QSizeGrip;
class QSqlError;
class SleepWatch;
class WContent;
class WMain;
class WMedia;
class WDialog;
class WSide;
class WTranscript;

class Win : public QFrame, public Shell
{
    Q_OBJECT

public:
    Win();
    ~Win() override;

    // Database error dialog for a real error; false for QSqlError::NoError. Its words follow
    // what failed: a full disk, a folder that cannot be written, another failure of a sound
    // file (Retry when `retry` is given, and Continue), or a damaged file (Database::Damaged:
    // the only case that offers Reset, with where the old file is kept, and Close).
    // One dialog at a time: an error while it is open adds no second one (the writes of one
    // action fail together), only its `retry` to the open dialog's Retry.
    bool DbError(const QSqlError& error, std::function<void()> retry = {}) override;
    // A routine write (the upload queue, a resume position) failed while the program runs:
    // the database error dialog, saying nothing is lost; `retry` runs the write again. Nothing
    // while the window is closing (hidden), where nobody would see it and it must not hold up
    // the exit.
    void WriteError(const QSqlError& error, std::function<void()> retry = {});

    // Input (WinInput.cpp).
    void Jump(int seconds);
    void Step(int seconds); // relative seek of -10 / +10 seconds
    // The seek both of them make, and the A-B repeat's jump back: false when it is dropped (a
    // seek under way, no lesson ready, a target not downloaded yet).
    bool Seek(int target, int flags);
    // The A-B repeat key and footer button: sets the start, then the end (and returns to the
    // start), then clears it. RepeatClear is Escape's.
    void Repeat();
    void RepeatClear();
    void Gain(int volume);
    void Rate(int step);
    // Shows the rate of the course whose lessons play (its own, else `prate`); the learner's
    // changes from then on are that course's. An empty lid: no course, `prate`.
    void CourseRate(const QByteArray& courseLid, const QByteArray& courseCid);
    // The keys to the next or previous note of the playing lesson and chapter; nothing at
    // the last one (or the first).
    void NoteJump(bool forward);
    void ChapterJump(bool forward);
    // The nearer of `best` (-1: none yet) and `time` past the position (forward) or before it.
    int Neighbour(int best, int time, bool forward) const;
    // A key press: the fixed keys, then the player's key map (KeyMap); false when no key of
    // the player.
    bool Key(const QKeyEvent* event);
    // The keys overlay (F1, "?"): every key of what shows, closed by the same keys.
    void KeysOverlay();
    void SideTog();
    void PlayToggle(); // the learner's own play or pause
    // Plays or pauses the open lesson; a pause records what holds it (Playback::Hold).
    void Play(bool play, Playback::Hold why);
    void PlayState(bool playing); // play button icon and display-sleep assertion
    void Narrow(); // the narrow-window rule
    // The orderly end of the program: the close button, and a logout or shutdown's SIGTERM or
    // SIGHUP (`forced`: a running exam or an open note editor cannot hold it back; the note is
    // saved as closing saves it). Stops the lesson, stores everything, quits the event loop.
    void End(bool forced);

    // Playback (WinPlayback.cpp).
    // Opens a content as a click does; a media content plays from `at` seconds when given
    // (Continue, a note), else from where it resumes.
    void Start(WContent* content, int at = -1) override;
    // A media content's stored resume position, whatever the resume setting says; 0 when none.
    static int StoredPosition(const QByteArray& id);
    // The watched parts of the open lesson so far (stored, closed and the open stretch) to the
    // course page (Checkpoint stores them).
    void ShowWatched();
    // What a lesson's run takes from the settings now and from where its course lives: the
    // run keeps this copy, so a change in the settings page applies from the next lesson.
    static RunSettings RunFor(const QString& folder, const QString& prefix);
    void Stop(bool keepScreen, bool exitThread);
    // Stores the open lesson's progress now (resume point, watched parts, pending viewing
    // report) without stopping it: the periodic checkpoint, and before the machine sleeps.
    void Checkpoint();
    static constexpr qint64 CheckpointEvery = 10000; // ms of playback between checkpoints
    void Remove(WMedia* media) override;
    bool ExamActive();
    void Started(int width, int height);
    void Downloading(int seconds);
    void Playing(int position, bool afterSeek);
    // "Skip silences": jumps over the stored silence the second played lies in (Playing).
    void SkipSilence(int position, bool afterSeek);
    void Error(int code, int sub, const QString& text);

    // Course opening (WinCourse.cpp).
    // Opens a course; with `resume`, Continue of its page follows once the page is built.
    void Course(const QByteArray& lid, const QByteArray& cid, bool resume = false) override;
    void CourseLoad(int code, int sub, const QString& text);
    // The code an opening ends with when the course's document was never received: no
    // stored one and no answer from the server (its text names the reason).
    static constexpr int NeverLoaded = 503;
    // The steps of a course opening once the server answered (or could not be reached).
    struct CourseDocument
    {
        QJsonObject info; // name, picture, access segment, ...
        QJsonArray items; // the segments and their contents
        QJsonObject user; // the learner's own document: passed exams, waits
    };
    void CourseFolder(const QString& path); // the window and panels work in the course's folder
    // Stores what the answer brings (a changed course document, the learner's document).
    void CourseUpdate(const QJsonObject& answer, CourseDocument* course);
    void CourseShow(const CourseDocument& course); // builds the course page and shows it
    void CoursePicture(const QString& picture, quint64 ticket);
    void CourseVisited(); // the course's last-opened time
    // The seam's course calls (Shell): the keys, closing the course, the courses list, a
    // lesson queued for download, a passed exam.
    QByteArray CourseLid() const override { return lid; }
    QByteArray CourseCid() const override { return cid; }
    void CloseCourse() override;
    void Home() override;
    void Queued(int row, const QByteArray& mid, int low, int size, const QString& title) override;
    void ExamPassed(const QByteArray& examId) override;
    void Image(const QString& name, const std::function<void()>& done);
    void Images(const QJsonArray& items);

    // Notes (WinNotes.cpp).
    // A note at the playing lesson's position: the editor over the player area, playback
    // paused while it is open (key N, the footer's note button).
    void NoteAdd();
    // Edits a stored note in the same editor.
    void NoteEdit(qint64 id) override;
    // A note's row was clicked: its lesson from the note's time (a seek when it is open).
    void NoteOpen(const QByteArray& mid, int time) override;
    // The notes changed: the course page shows them again.
    void NotesChanged() override;
    // The playing lesson's notes as ticks on the position slider (none when nothing plays).
    void NoteTicks();
    void LessonAt(const QByteArray& mid, int time) override;
    MNote* NoteEditor(); // made on first use, a child of the player area
    // The note being written when what it belongs to ends (its course closes, the window
    // closes) is saved as Save does, and the lesson it paused stays paused. False when it could
    // not be stored: the dialog showing its text is open, and a closing window stays open.
    bool NoteKeep();

    // Captions (WinCaptions.cpp).
    // The transcript panel: made hidden with the window, shown and hidden by key T and the
    // footer's button, placed beside the player area (below it in the narrow arrangement).
    void TranscriptMake();
    void TranscriptTog();
    void TranscriptPlace();
    // The open lesson's tracks to the panel (nothing open: none).
    void TranscriptLesson();
    void CaptionFetch(const QString& file, const std::function<void(bool)>& done) override;
    // The plain text of the cues that show at `seconds` of the open lesson (the transcript's
    // track), lines joined; empty when none shows.
    QString CaptionAt(int seconds) const;
    // The interface's language as a BCP 47 primary tag ("en", "fa").
    static QString InterfaceLanguage();
    // The opened lesson's tracks: files not kept yet are fetched into the course folder's
    // "cap/", the course's choice (or the language setting) is shown, the footer's button
    // offers the tracks.
    void CaptionsOpen();
    // Fetches the tracks' files missing from `course`/cap/ (written to a side file and renamed,
    // never a half file); `done(index, here)` for each track once it is known. Answers for a
    // window that is gone are dropped with the reply.
    void CaptionsFetch(const QDir& course, const QList<CaptionTrack>& tracks,
                       const std::function<void(int, bool)>& done);
    // The download list started fetching a lesson: its caption files come with it.
    void CaptionsForDownload(const QByteArray& lid, const QByteArray& cid, const QByteArray& mid);
    void CaptionsMenu(); // the footer button's menu
    void CaptionsCycle(); // key C: Off, then each track in turn
    // Shows the tracks `shown` (indices into the open lesson's) and stores the choice for the
    // course when `store`.
    void CaptionsChoose(const QVector<int>& shown, bool store);
    // The style from the settings, applied to what shows.
    void CaptionsStyle();
    // The playing position in ms for the captions (video: each frame's time; audio: what the
    // player says is heard, Player::heardMs).
    void CaptionsAt(qint64 ms);
    // A menu entry's words: the track's label, or labels joined (the second shows above).
    static QString CaptionsLabel(const QList<CaptionTrack>& tracks, const QVector<int>& shown);
    QTimer captionClock; // audio lessons with captions shown: the position every 100 ms

    // Server housekeeping (WinServer.cpp).
    void Upload(int id, QByteArray body, bool queueOnly) override;
    void UpdateCheck();
    // Shows an update notice that waits (code 1 or 550) when nothing is open in the player
    // area: a notice never cuts into a playing lesson or a running exam. Called when the
    // answer arrives and when the area is freed (the course closed, the playing lesson's
    // files deleted).
    void Notice();
    void ExamCheck(const QByteArray& body, const std::function<void(int, int)>& done) override;

    // Reference font metrics used to elide names; set by the constructor, never freed.
    static QFontMetrics* fmetrics;

    // Members in declaration order.
    bool onTop = false; // the header's pin state
    bool dragging = false; // a window drag by the player area is in progress
    bool playing = false; // playback is running
    // The open lesson's progress: resume point, watched stretches and report, watched parts,
    // and their storing (library/LessonProgress.h). The window's own names for its fields
    // follow: the last position and the stretch start (seconds), the viewed intervals.
    LessonProgress progress;
    int& lastPosition = progress.lastPosition;
    int& stretchStart = progress.stretchStart;
    QList<VView>& views = progress.views;
    int narrow = -1; // 1 narrow, 0 wide, -1 forces the first layout decision
    bool courseOpen = false; // a course is being opened or is open
    QString courseName;
    QPoint dragOrigin;
    QDir folder; // the open course's folder; "data" below it holds the images
    // The open course on the content hosts ("/" + lid + "/" + access + "/" + cid + "/"), handed
    // to each lesson's run.
    QString contentPrefix = QStringLiteral("/");
    QNetworkAccessManager network;
    QByteArray lid, cid; // owner and course of the open course
    QJsonObject user; // the open course's user document
    Decoder* decoder = nullptr;
    FramePreviews* previews = nullptr; // the cache decoder of the slider's previews
    // Rows of the course page, which deletes them when it is rebuilt: guarded, null once gone.
    QPointer<WContent> current; // the content last started (any type)
    QPointer<WMedia> media; // the media content last started (Retry, Redownload)
    QPointer<WContent> next; // the gating exam recorded for the current content
    Playback opened; // what the window keeps of the open content (Playback.h)
    quint64 opening = 0; // bumped by every course opening and closing: late answers
                         // of an earlier course (its picture) compare it
    int notice = 0; // an update notice (1 or 550) waiting for the area to be free
    QSizeGrip* grip = nullptr;
    QGridLayout* grid = nullptr;
    WMain* area = nullptr; // the player area
    WSide* side = nullptr; // the side panel
    WTranscript* transcript = nullptr; // the transcript panel (a child, in the grid)
    // The course whose rate the footer shows, and whether it is being shown (no learner's
    // change then).
    QByteArray rateLid, rateCid;
    bool rateShowing = false;
    QPointer<MKeys> keysOverlay; // the keys overlay, once made (a child)
    QPointer<WDialog> rateNotice; // the open rate notice, so that a rate drag opens only one
    QPointer<WDialog> skipNotice; // the open notice about skipped silences
    QPointer<WDialog> dbDialog; // the open database error dialog, so that errors open only one
    // The writes its Retry runs again, in the order they failed; emptied when a new one opens.
    QList<std::function<void()>> dbRetries;
    QPointer<QPushButton> dbRetry; // its Retry button, hidden until a write can be retried
    QPointer<MNote> noteEditor; // the note editor, once made
    int tickTimer = 0; // id of the one-second timer (QObject::startTimer)
    // The player on the session bus (media keys, the desktop's media controls): a child,
    // deleted first in the destructor; null while the window is being built.
    MediaControls* controls = nullptr;
    // SIGTERM and SIGHUP end the program through End(true); the previous handling comes back
    // when the window goes. A child, deleted first in the destructor.
    EndSignals* endSignals = nullptr;
    // The machine's "about to sleep" on the system bus stores the open lesson's progress
    // (Checkpoint). A child.
    SleepWatch* sleepWatch = nullptr;
    bool ending = false; // End is under way or done: it runs once

    // An upload record: kind byte (109 - kind), format 2, owner and course ids, the payload.
    static QByteArray Record(int kind, const QByteArray& lid, const QByteArray& cid,
                             const QByteArray& payload);
    // Makes a content the open one: the guarded rows and the copy in `opened` (Start).
    void Open(WContent* content);
    // Where a media content resumes: its stored position when resuming is on, else 0.
    int Resume(const WContent* content) const;
    // Runs the writes of a closed database error dialog again; when one fails again (a new
    // dialog opened), the rest wait for that dialog's Retry.
    void DbRetry();
    // The database error dialog behind DbError and WriteError (`write`: says nothing is lost).
    void DbShow(const QSqlError& error, std::function<void()> retry, bool write);
    // Queues an upload record; a failed insert can be retried until the server has it.
    struct UploadRow
    {
        int id = 0; // its row in `uploads`, 0 while it has none
        bool delivered = false; // the server accepted it: nothing left to keep
    };
    void UploadQueue(const QByteArray& body, const std::shared_ptr<UploadRow>& row);
    // Posts a queued (or unqueued) record; its success deletes the row it has by then.
    void Post(const QByteArray& body, const std::shared_ptr<UploadRow>& row);
    // A stopped lesson's progress and report, stored in one transaction; `post` sends the
    // report once it is queued. A failure keeps all of it for the dialog's Retry.
    void StopStore(ProgressStore::State state, const std::shared_ptr<UploadRow>& row, bool post);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
};
