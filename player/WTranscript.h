// The transcript panel: the open lesson's cues as a list of lines (time and text) beside or
// below the video. The line of the current cue is marked and kept in view while the panel
// follows; scrolling or moving through the lines by hand stops following until Follow is
// pressed. A click on a line (Enter on a focused one) asks for playback from its start. A search
// field finds words in the cues: Enter and Down go to the next hit, Up to the one before, the
// hits are marked in the lines and "N of M" tells where the learner is. Escape hands the
// keyboard back to the player (Leave).
//
// Each line is a list item whose accessible name is its time and plain text ("0:16 text"); a
// track reads in the direction of its text (a Farsi one right to left).
//
// Thread: interface thread only. The panel keeps copies of what it shows (the tracks and their
// cues), never a pointer to the lesson's row.
#pragma once

#include "captions/CaptionSearch.h"
#include "captions/CaptionTrack.h"
#include "captions/CueTimeline.h"

#include <QDir>
#include <QFrame>
#include <QList>
#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

class WTranscript : public QFrame
{
    Q_OBJECT

public:
    explicit WTranscript(QWidget* parent = nullptr);

    // Which of a lesson's tracks the transcript shows: the one whose language `shown` names (the
    // captions the learner chose), else the first in the interface's language `interface`, else
    // the first; -1 when there is none. Tags compare by their primary language ("fa-IR" is "fa").
    static int Choose(const QList<CaptionTrack>& tracks, const QString& shown,
                      const QString& interface);

    // A lesson opens: its tracks, kept in the course folder `course`, and its length (cues past
    // it are cut; -1 when not known). The track shown is Choose(tracks, shown, interface).
    void Lesson(const QDir& course, const QList<CaptionTrack>& tracks, qint64 lengthMs,
                const QString& shown, const QString& interface);
    // No lesson is open.
    void Clear();
    // Reads the chosen track's file again (it was fetched meanwhile); `failed`: the fetch is
    // over and the file is still missing, which the panel says.
    void Reload(bool failed = false);
    // The playback position: marks the current cue, and keeps it in view while following.
    void Position(qint64 ms);

    // The cues shown (empty when the lesson has no readable track).
    const CueTimeline& Timeline() const { return timeline; }
    // The track shown, or an empty track.
    CaptionTrack Track() const;
    bool Following() const { return following; }
    int CurrentCue() const { return current; }
    // The hits of the search: the cue of each, in order, and which one is on show (-1: none).
    int Hits() const { return hits.size(); }
    int HitCue(int hit) const { return hits.at(hit).cue; }
    int CurrentHit() const { return hit; }
    // The rich text of a line as drawn (time, then the text with its hits marked).
    QString LineHtml(int cue) const;

    QComboBox* tracks; // hidden with fewer than two tracks
    QLineEdit* find;
    QLabel* count; // "N of M"
    QPushButton* follow; // shown while not following
    QListWidget* list;
    QLabel* message; // in place of the list: no captions, not loaded yet

signals:
    // Play from `ms` (a line was clicked or entered).
    void SeekTo(qint64 ms);
    // Escape: the keyboard goes back to the player.
    void Leave();
    // The chosen track's file is not in the course folder: the window fetches it and calls
    // Reload.
    void Missing(const QString& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Hit
    {
        int cue;
        CaptionSearch::Span span;
    };
    void Show(int track);
    void Fill();
    void Search();
    void GoToHit(int index);
    void Line(int cue); // draws one line's rich text again
    void Follow(bool on);
    void KeepInView(int cue);
    void Play(int cue);

    QDir folder;
    QList<CaptionTrack> all;
    int chosen = -1;
    qint64 length = -1;
    CueTimeline timeline;
    QVector<QString> plain; // each cue's plain text
    int current = -1;
    bool following = true;
    bool scrolling = false; // the panel itself scrolls: not the learner's hand
    QVector<Hit> hits;
    int hit = -1;
};
