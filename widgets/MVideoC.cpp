#include "MVideoC.h"

#include <QImage>
#include <QPainter>

extern "C" {
#include <libavutil/frame.h>
}

MVideoC::MVideoC(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
}

void MVideoC::Size(const QPoint& position, const QSize& size)
{
    move(position);
    setFixedSize(size);
    area = rect();
}

void MVideoC::Show(int width, int)
{
    if (!width) {
        hide();
        return;
    }
    Replace(nullptr);
    show();
    update();
}

void MVideoC::Paint(AVFrame* next)
{
    Replace(next);
    repaint();
}

void MVideoC::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    if (!frame) {
        painter.fillRect(area, Qt::black);
        return;
    }
    // The line size is the row stride, so padded rows do not slant the picture.
    const QImage image(frame->data[0], frame->width, frame->height, frame->linesize[0],
                       QImage::Format_RGB32);
    painter.drawImage(area, image, image.rect());
}
