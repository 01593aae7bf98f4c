/*
 * Remembers the pixmap's own size, from which each resize derives the height.
 */
#include "LImage.h"

LImage::LImage(const QPixmap& pixmap, QWidget* parent)
    : QLabel(parent)
    , pixmapWidth(pixmap.width())
    , pixmapHeight(pixmap.height())
{
    setPixmap(pixmap);
    setScaledContents(true);
    setMinimumSize(1, 1);
}

void LImage::resizeEvent(QResizeEvent* event)
{
    // A null pixmap has width 0 and must not divide; 400x200 at width 300 gives 150.
    if (pixmapWidth != 0)
        setFixedHeight(width() * pixmapHeight / pixmapWidth);
    QLabel::resizeEvent(event);
}
