#include "SVGIconEngine.h"

#include <QPainter>
#include <QSvgRenderer>

SVGIconEngine::SVGIconEngine(const QByteArray& svg)
    : data(svg)
{
}

void SVGIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    QSvgRenderer renderer(data);
    renderer.render(painter, QRectF(rect));
}

QPixmap SVGIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPixmap pixmap = QPixmap::fromImage(image, Qt::NoFormatConversion);
    QPainter painter(&pixmap);
    paint(&painter, QRect(0, 0, size.width(), size.height()), mode, state);
    return pixmap;
}

QIconEngine* SVGIconEngine::clone() const
{
    return new SVGIconEngine(data);
}
