// The caption overlay's pixels against the real screen, for end-to-end tests on the X server.
// Captions are drawn white on the opaque box (the test sets Configs::capbg = 2), so a letter
// pixel is a fully opaque near-white one.
#pragma once

#include "player/MCaption.h"
#include "window/WMain.h"
#include "window/Win.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QVector>

namespace CaptionPixels {

inline bool Letter(QRgb c)
{
    return qAlpha(c) == 255 && qRed(c) + qGreen(c) + qBlue(c) >= 600;
}

// Of the caption's letter pixels, the share the screen shows in the same colour at the place
// the overlay draws them: near 1 while the caption is on screen.
inline double OnScreen(Win* win, const CaptionRenderer::Drawn& caption)
{
    MCaption* overlay = win->area->captions;
    const QPoint origin = overlay->mapToGlobal(QPoint(0, 0));
    const QImage screen
        = QGuiApplication::primaryScreen()
              ->grabWindow(0, origin.x(), origin.y(), overlay->width(), overlay->height())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
    const QImage& image = caption.image;
    int covered = 0, same = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            // The letterbox bands and the footer are dark like the box, never white.
            if (!Letter(c))
                continue;
            ++covered;
            const QPoint at = caption.at + QPoint(x, y);
            if (!screen.rect().contains(at))
                continue; // off the screen counts as not shown
            const QRgb s = screen.pixel(at);
            same += qAbs(qRed(c) - qRed(s)) < 24 && qAbs(qGreen(c) - qGreen(s)) < 24
                && qAbs(qBlue(c) - qBlue(s)) < 24;
        }
    return covered ? double(same) / covered : 0;
}

// Where the widest gap between the letters (the space between two words) lies across their
// own width: 0 at the left, 1 at the right, -1 when there is none. A line of a long first word
// and a one-letter last word has its gap near the left when it runs right to left (its first
// word on the right), near the right when it runs left to right.
inline double GapAt(const QImage& caption)
{
    QVector<bool> ink(caption.width(), false);
    for (int y = 0; y < caption.height(); ++y)
        for (int x = 0; x < caption.width(); ++x)
            if (Letter(caption.pixel(x, y)))
                ink[x] = true;
    const int left = ink.indexOf(true), right = ink.lastIndexOf(true);
    if (left < 0 || right <= left)
        return -1;
    int best = 0, bestAt = -1;
    for (int x = left; x <= right;) {
        int run = 0;
        while (x + run <= right && !ink[x + run])
            ++run;
        if (run > best) {
            best = run;
            bestAt = x + run / 2;
        }
        x += qMax(run, 1);
    }
    return bestAt < 0 ? -1 : double(bestAt - left) / (right - left);
}

} // namespace CaptionPixels
