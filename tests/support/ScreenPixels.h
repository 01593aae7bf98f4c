// What the X server shows of a widget, for end-to-end tests that check a picture moves. Kept in
// the header: only the window's tests, which link Qt Widgets, use it.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace ScreenPixels {

// The screen's pixels of a widget's central half (header and footer overlays stay out of it),
// in RGB32.
inline QImage Centre(QWidget* widget)
{
    const QRect r = widget->rect();
    const QRect middle(r.width() / 4, r.height() / 4, r.width() / 2, r.height() / 2);
    const QPoint origin = widget->mapToGlobal(middle.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), middle.width(), middle.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace ScreenPixels
