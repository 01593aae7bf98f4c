/*
 * Draws a turning ring whose arc is computed anew for each frame. Show stores the progress and
 * starts the endless animation; each of its ticks reaches Animate, which stores the phase and
 * repaints, and paintEvent turns phase and running time into angles. A progress of 1 or more ends
 * the cycle and hides the widget.
 */
#include "WLoad.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

WLoad::WLoad(QWidget* parent, int diameter, int penWidth, int fontSize, const QColor& color,
             const QColor* background)
    : QWidget(parent)
    , diameter(diameter)
    , penWidth(penWidth)
    , fontSize(fontSize)
    , animation(new QVariantAnimation(this))
    , background(background ? new QColor(*background) : nullptr)
    , color(new QColor(color))
    , updateRect(new QRect(QPoint(0, 0), QPoint(diameter + penWidth + 1, diameter + penWidth + 1)))
{
    hide();
    // Diameter 50 and pen 4 give a widget 56 pixels wide. updateRect is as wide, since its corners
    // 0 and 55 both count.
    setFixedSize(diameter + penWidth + 2, diameter + penWidth + 2);
    animation->setStartValue(0.0);
    animation->setEndValue(2.0);
    animation->setDuration(2000);
    animation->setLoopCount(-1);
    connect(animation, &QVariantAnimation::valueChanged, this, &WLoad::Animate);
}

WLoad::~WLoad()
{
    delete background;
    delete color;
    delete updateRect;
}

void WLoad::Centre()
{
    updateRect->moveCenter(rect().center());
}

void WLoad::Animate(const QVariant& value)
{
    phase = value.toDouble();
    Centre();
    repaint(*updateRect);
}

void WLoad::Show(double p)
{
    progress = p;
    if (p >= 1) {
        animation->stop();
        hide();
        return;
    }
    // A running animation is left alone, so a new progress value does not throw the ring back to
    // phase 0.
    if (animation->state() == QAbstractAnimation::Stopped)
        animation->start();
    Centre();
    show();
    repaint(*updateRect);
}

void WLoad::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (background)
        painter.fillRect(rect(), *background);
    painter.setPen(QPen(*color, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // currentTime runs on across loops, which adds a steady turn of 62.5 degrees per loop of 2000
    // ms.
    const int elapsed = animation->currentTime() / 2;
    // Angles are in sixteenths of a degree, negative for clockwise. Apart from the steady turn,
    // phases 0, 1 and 2 start at 0, 225 and 720 degrees and span 45, 315 and 45. 720 is two whole
    // turns, so the loop closes without a jump.
    const int start = -int(16 * (phase > 1 ? 495 * phase - 270 : 225 * phase)) - elapsed;
    const int span = -int(16 * (phase > 1 ? 585 - 270 * phase : 45 + 270 * phase));
    painter.drawArc((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter, start,
                    span);
    if (progress > 0) {
        QFont font = painter.font();
        font.setPixelSize(fontSize);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0xFF, 0xFF, 0xFF));
        painter.drawText(rect(), Qt::AlignCenter,
                         QStringLiteral("%1%").arg(std::lround(progress * 100)));
    }
}
