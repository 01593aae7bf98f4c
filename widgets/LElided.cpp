#include "LElided.h"

#include <QPainter>
#include <QStyle>
#include <QTextOption>

LElided::LElided(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QSize LElided::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) * 3,
                 QLabel::minimumSizeHint().height());
}

QString LElided::Shown() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void LElided::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Laid out as a plain label lays it out: the paragraph's direction from its first strong
    // character, placed on the side its alignment names for the widget's direction.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()));
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(QRectF(contentsRect()), Shown(), option);
}
