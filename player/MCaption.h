// The captions over the player area: the cues of the chosen tracks (one, or two with the
// second above the first) that show at the playing position, drawn by CaptionRenderer over the
// video surface, the audio lesson's picture and in full screen. It takes no input (clicks and
// the wheel reach the area under it).
//
// It draws again only when the cues showing change, or the size, the style or the band kept
// clear at the bottom (the footer while it shows: a cue moves up above it); a position that
// shows the same cues costs a lookup per track. The last image drawn is kept while nothing
// else changed: painted frames' times may step back a frame or two around a key frame, so a
// cue can show, go and show again within a few frames, and is then not drawn again.
//
// Thread: main thread only (the window's); positions come from the window's frame and
// position handlers.
#pragma once

#include "captions/CueTimeline.h"
#include "widgets/CaptionRenderer.h"

#include <QList>
#include <QVector>
#include <QWidget>

class MCaption : public QWidget
{
    Q_OBJECT

public:
    explicit MCaption(QWidget* parent);

    // The tracks to show, bottom first (at most two are drawn); none hides everything.
    void SetTracks(const QList<CueTimeline>& tracks);
    void SetStyle(const CaptionStyle& style);
    // Logical pixels at the bottom kept clear.
    void SetBottom(int pixels);
    // The playing position in ms.
    void Position(qint64 ms);
    // Nothing shows (the lesson stopped).
    void Clear();

    // What is showing now, per track (indices into each track's cues): tests and the engine's
    // caption lines read it.
    const QVector<QVector<int>>& Showing() const { return showing; }
    int Draws() const { return draws; } // how often the image was drawn, for the tests
    // What is drawn now (null when nothing) and where, in device pixels of the overlay.
    const CaptionRenderer::Drawn& Image() const { return drawn; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Draw();
    // What was drawn no longer fits (the tracks, the size, the style or the bottom changed).
    void Forget();
    // Takes `next` as what shows and repaints where the old and the new image lie.
    void Show(CaptionRenderer::Drawn next);
    // A box of device pixels in logical pixels, covering it whole.
    QRect Logical(const QRect& box) const;

    QList<CueTimeline> tracks;
    QVector<QVector<int>> showing;
    CaptionStyle style;
    int bottom = 0;
    qint64 position = -1;
    CaptionRenderer renderer;
    CaptionRenderer::Drawn drawn; // null when nothing shows
    // The last image the renderer made and the cues it shows; `last` is emptied when the
    // tracks, the size, the style or the band at the bottom change.
    CaptionRenderer::Drawn last;
    QVector<QVector<int>> lastShowing;
    int draws = 0;
};
