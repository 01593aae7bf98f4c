// The course page: the open course's segments and contents, searchable, rebuilt from the
// course document at every opening.
#pragma once

#include "WSPane.h"

#include "captions/CaptionTrack.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

class QLabel;
class QPushButton;
class Watched;
class WMedia;

class SCourse : public WSPane
{
    Q_OBJECT

public:
    explicit SCourse(QWidget* parent = nullptr);

    // Rebuilds the body from the course folder, the info object, the item list and the
    // owner's user document, and shows the page.
    void Course(const QDir& folder, const QJsonObject& info, const QJsonArray& items,
                const QJsonObject& user);

    void Search(const QString& text) override;

    // The back button: closes the open course unless an exam is running.
    void Back();

    // The lesson row of an id on the page now, or null (rows are rebuilt at every opening:
    // callers look them up by id and keep no pointer).
    WMedia* Lesson(const QByteArray& id) const;
    // What of a lesson of the page's course was watched, while it plays and after it stops:
    // its row, its segment's count and Continue follow.
    void Watch(const QByteArray& lid, const QByteArray& cid, const QByteArray& mid,
               const Watched& parts);
    // Continue: the lesson last played in this course, at its resume position, started as a
    // click starts it. Nothing when no lesson of the page was played.
    void Continue();
    // Shows Continue when a lesson of the page was played.
    void ContinueShown();
    // Reads the course's notes again and puts them under their lessons.
    void ShowNotes();

    // The search in the lessons' captions (those kept in the course folder): a box at the top
    // of the page lists each cue found (WCaptionHit rows), at most MaxCaptionHits; `fetch`
    // shows while some lesson's caption file is not in the folder and fetches them all, the
    // list following as they arrive.
    void SearchCaptions(const QString& text);
    void FetchCaptions();
    static constexpr int MaxCaptionHits = 100;

    QByteArray lid, cid; // the course on the page (set by the window before Course)
    QPushButton* continueButton;
    QDir folder; // the course folder the page was built from
    QWidget* captionBox = nullptr; // in the body: rebuilt with it
    QLabel* captionHeading = nullptr;
    QWidget* captionRows = nullptr;
    QPushButton* fetch = nullptr;
    int fetching = 0; // caption files asked for and not answered yet

private:
    // A caption file's cues as read (start in ms, plain text), kept while the file is unchanged.
    struct CaptionFile
    {
        QDateTime modified;
        QList<QPair<qint64, QString>> cues;
    };
    const CaptionFile* Captions(const CaptionTrack& track, qint64 lengthMs);
    QHash<QString, CaptionFile> captionFiles;
};
