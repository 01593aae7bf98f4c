// The position slider's preview: a small picture of the moment under the pointer (or the one a
// key step went to), with its time and chapter name, in a box over the slider.
//
// The picture comes from the lesson's preview sheet when it has one (a tile of one image,
// read once per lesson), otherwise from the cache decoder (media/FramePreviews), asked through
// `ask` once the pointer rests for a moment; its answers are kept per lesson in memory. Nothing
// is shown where there is no picture: a moment not cached yet, a sheet that cannot be read.
//
// Lifetimes: each Lesson (and Clear) takes a new ticket; an answer that carries an older one
// belongs to a lesson no longer shown and is dropped. Main thread only.
#pragma once

#include "media/PreviewSheet.h"
#include "model/Chapter.h"

#include <QCache>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QTimer>
#include <functional>

class QLabel;
class QSlider;

class WPreview : public QFrame
{
    Q_OBJECT

public:
    // Watches `slider` (pointer moves, leaving, hiding); placed in `parent`, which holds the
    // slider.
    WPreview(QSlider* slider, QWidget* parent);

    // The lesson now playing: its sheet (not Valid(): it has none) and the sheet's file, the
    // cache file the decoder may read and its chapters. Drops what was kept of the one before.
    void Lesson(const PreviewSheet& sheet, const QString& sheetFile, const QString& cacheFile,
                const QList<Chapter>& chapters);
    // No lesson: nothing to show.
    void Clear();
    // Shows the moment a key step moved to, for a short while.
    void Glance(int second);
    // An answer of the cache decoder (see `ask`).
    void Frame(quint64 ticket, int second, const QImage& image);

    // Asks the cache decoder for the picture at a second of a cache file; its answer comes back
    // through Frame with the same ticket. Set by the window; unset, lessons without a sheet
    // show nothing.
    std::function<void(quint64 ticket, const QString& cacheFile, int second)> ask;

    int shown = -1; // the second whose picture is on show, -1 while hidden
    QLabel* picture;
    QLabel* text; // time and chapter

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Point(int x); // the pointer at slider column x
    void At(int second, int x); // shows `second` over slider column x, or hides
    QImage PictureAt(int second);
    void Rest();

    QSlider* slider;
    quint64 ticket = 0;
    PreviewSheet sheet;
    QString sheetFile, cacheFile;
    QImage sheetImage; // read at the first use; null when it cannot be read
    bool sheetRead = false;
    QList<Chapter> chapters;
    QCache<int, QImage> made; // the decoder's pictures of this lesson by second
    int wanted = -1, wantedX = 0; // the moment under the pointer and its slider column
    QTimer rest; // the pointer stopped: ask the decoder
    QTimer glance; // hides the box a while after a key step
};
