#include "MImage.h"

#include "base/Globals.h"

#include <QPainter>

// Qt's own image blur (the one behind QGraphicsBlurEffect), exported by QtWidgets.
void qt_blurImage(QPainter* painter, QImage& image, qreal radius, bool quality, bool alphaOnly,
                  int transposed = 0);

MImage::MImage(QWidget* parent)
    : QFrame(parent)
{
    hide();
}

void MImage::Show(const QString& name)
{
    // A name from the course document shows a picture of the course's folder, never another
    // file of this computer ("../x.png", "/home/...").
    if (!PlainFileName(name)) {
        hide();
        return;
    }
    pixmap = QPixmap(folder.filePath(name));
    if (pixmap.width() == 0) {
        hide();
        return;
    }
    QImage source = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPixmap blurred(pixmap.size());
    blurred.fill(Qt::transparent);
    {
        QPainter painter(&blurred);
        qt_blurImage(&painter, source, 60, false, false);
    }
    backdrop = blurred;
    show();
    update();
}

void MImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const int w = width(), h = height();
    const int s = std::max(w, h);
    painter.setOpacity(0.8);
    painter.drawPixmap(QRect((w - s) / 2 - s / 60, (h - s) / 2, s + s / 60, s + 2 * (s / 60)),
                       backdrop);
    painter.setOpacity(1);
    const int l = std::min(w, h);
    painter.drawPixmap(QRect((w + l / 3 - l) / 2, (h + l / 3 - l) / 2, l - l / 3, l - l / 3),
                       pixmap);
}
