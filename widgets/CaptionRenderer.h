// Draws the caption cues that show at a moment into a transparent image, with libass: the
// cues become one ASS track (WebVTT <i>, <b>, <u> as overrides, all other text escaped), laid
// out at the image's device-pixel size (one script unit is one device pixel, so text is sharp
// at every size and scale), shaped with HarfBuzz and ordered with FriBidi (a cue whose first
// strong letter is right to left reads right to left). Fonts are the program's own, given to
// libass from the resources: no system font is looked up.
//
// In widgets/ rather than captions/ because its image is Qt Gui's (captions/ stays Qt Core).
//
// Thread rule: one renderer is used on one thread (the window's overlay on the main thread, a
// benchmark on its own); it owns its libass library, renderer and the track of each call.
#pragma once

#include "captions/Cue.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

struct ass_library;
struct ass_renderer;

// How captions look (the settings page's choices).
struct CaptionStyle
{
    enum Background { None = 0, Translucent = 1, Opaque = 2 };
    static constexpr int Sizes = 4;

    int size = 1; // 0 small .. 3 largest
    Background background = Translucent;
    QRgb color = qRgb(255, 255, 255);

    // The text's height for a picture `height` device pixels high.
    int FontPixels(int height) const;
    bool operator==(const CaptionStyle& o) const
    {
        return size == o.size && background == o.background && color == o.color;
    }
    bool operator!=(const CaptionStyle& o) const { return !(*this == o); }
};

class CaptionRenderer
{
public:
    // A cue to draw and its row: 0 for the first chosen track (at the bottom), 1 for the second
    // (stacked above the first).
    struct Shown
    {
        Cue cue;
        int row = 0;
    };

    CaptionRenderer();
    ~CaptionRenderer();
    CaptionRenderer(const CaptionRenderer&) = delete;
    CaptionRenderer& operator=(const CaptionRenderer&) = delete;

    // False when libass could not be started (then Render draws nothing).
    bool Ready() const { return renderer != nullptr; }

    // What Render drew: only the box holding the cues' pixels, and where it lies in the
    // picture. The cost of making and painting it grows with the cues' area, not the
    // picture's (a 4K picture is 33 MB, one cue line a few hundred kB).
    struct Drawn
    {
        QImage image; // premultiplied ARGB, carries the ratio; null when nothing shows
        QPoint at; // the image's top left in the picture, device pixels
        bool IsNull() const { return image.isNull(); }
        // In the picture, device pixels; empty when nothing shows.
        QRect Box() const { return image.isNull() ? QRect() : QRect(at, image.size()); }
    };

    // Lays the cues out in a picture of `pixels` device pixels whose device pixel ratio is
    // `ratio`, and draws them (transparent where no caption is). `bottom` device pixels at the
    // bottom are kept clear (the footer while it shows): cues placed at the bottom move up
    // above them. No cues, or nothing visible: a null image.
    Drawn Render(const QList<Shown>& cues, QSize pixels, qreal ratio, int bottom,
                 const CaptionStyle& style);

    // A cue's WebVTT text as ASS event text: <i>, <b>, <u> become overrides, other tags are
    // dropped, character references are read, braces and backslashes cannot start an override
    // or an escape, and line breaks become \N.
    static QByteArray EventText(const QString& webvtt);

private:
    ass_library* library = nullptr;
    ass_renderer* renderer = nullptr;
};
