// A video or audio lesson of the course page.
#pragma once

#include "Notes.h"
#include "WContent.h"
#include "Watched.h"
#include "captions/CaptionTrack.h"
#include "media/Media.h"
#include "media/PreviewSheet.h"
#include "model/Chapter.h"

#include <QDir>
#include <QList>

class QLabel;
class QMenu;
class QProgressBar;

class WMedia : public WContent, public Media
{
    Q_OBJECT

public:
    using Chapter = ::Chapter;

    // folder is the course folder that holds the lesson's cache files.
    WMedia(int number, const QJsonObject& item, WSegment* segment, WExam* prerequisite,
           const QDir& folder);

    // The context menu at a screen position: download or delete the lesson's file.
    void Menu(const QPoint& globalPosition);
    // The menu's entries for the file as it is now on disk (the caller runs or deletes it).
    QMenu* BuildMenu();

    // The low-complexity variant is used: the setting is on and that file exists.
    bool Low() const;
    // Absolute path of the cache file of the variant in use.
    QString File() const;
    // Queues the lesson in the download list; the new row's id, or -1 when it was already
    // queued (or the statement failed).
    int AddDownload();

    // Shows what of the lesson was really played: a thin bar under the name, or a check mark
    // once it counts as watched.
    void SetWatched(const Watched& parts);
    bool Done() const { return watched.Done(duration); }
    // The learner's notes of this lesson as rows under it (time and first line).
    void SetNotes(const QList<Notes::Note>& notes);
    // The content's description plus what of it was watched.
    QString Describe() const override;

    // contentId (the same bytes as WContent::id), audio, sizes and hostMasks come from Media:
    // the decoder's run takes a copy of that part.
    QString title; // name as given, case kept
    QString image; // picture shown while an audio lesson plays
    QDir folder;
    QList<Chapter> chapters;
    QList<CaptionTrack> captions; // the item's caption tracks ("caps"), in document order
    PreviewSheet sheet; // the item's preview sheet ("prev"); not Valid() when it has none
    Watched watched; // as stored, or as far as the learner got while it plays
    QProgressBar* watchedBar; // hidden when nothing or all of it was watched
    QLabel* watchedMark; // the check mark of a watched lesson
    QWidget* notesBox; // the WNote rows; hidden without notes

protected:
    bool event(QEvent* event) override;
};
