#include "MVideoC.h"

#include <QImage>
#include <QPainter>

extern "C" {
#include <libavutil/frame.h>
}

MVideoC::MVideoC(QWidget* parent)
    : QWidget(parent)
    , MVideo(*this, Redraw::Now)
{
    setAutoFillBackground(false);
}

void MVideoC::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    if (!frame) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The line size is the row stride, so padded rows do not slant the picture.
    const QImage image(frame->data[0], frame->width, frame->height, frame->linesize[0],
                       QImage::Format_RGB32);
    painter.drawImage(rect(), image, image.rect());
}
