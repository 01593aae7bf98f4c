/*
 * Keeps the volume in the slider's value alone: Toggle writes that value, and the slider's
 * valueChanged signal runs Change, which builds a new speaker icon from the SVG text the
 * constructor read. A new level thus takes the same path to the icon whether it comes from the
 * button or the slider. Entering the control widens it to make room for the slider, and leaving it
 * undoes that.
 */
#include "WGain.h"

#include "WSlider.h"
#include "widgets/BButton.h"
#include "widgets/SVGIconEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>

WGain::WGain(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(42, 42);
    QFile file(QStringLiteral(":/img/volume.svg"));
    if (file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    button = new BButton(QStringLiteral("volume"), tr("Mute/Unmute"), 24, 42, 0, 14);
    layout->addWidget(button);
    slider = new WSlider(0, 100, 50);
    slider->setFixedHeight(28);
    slider->hide();
    slider->setAccessibleName(tr("Volume"));
    layout->addWidget(slider, 0, Qt::AlignTop);
    connect(button, &QPushButton::clicked, this, &WGain::Toggle);
    connect(slider, &QSlider::valueChanged, this, &WGain::Change);
}

void WGain::Toggle()
{
    // The former level is not kept: 80 goes to 0, and the next press gives 50.
    slider->setValue(slider->value() <= 0 ? 50 : 0);
}

QByteArray WGain::Level(const QByteArray& svg, int v)
{
    // Both placeholders are marked first, so that a new value never matches the other pattern.
    QByteArray out = svg;
    out.replace("opacity: 1;", "opacity: \x01;");
    out.replace("opacity: 0;", "opacity: \x02;");
    // Level 75 gives 1.5 and 0.5, level 25 gives 0.5 and -0.5; SVG clamps opacity to the range 0
    // to 1.
    out.replace("\x01", QByteArray::number(v * 0.02, 'g', 6));
    out.replace("\x02", QByteArray::number((v - 50) * 0.02, 'g', 6));
    return out;
}

void WGain::Change(int v)
{
    button->setIcon(QIcon(new SVGIconEngine(Level(svg, v))));
}

void WGain::enterEvent(QEvent*)
{
    setFixedWidth(170);
    slider->show();
}

void WGain::leaveEvent(QEvent*)
{
    slider->hide();
    setFixedWidth(42);
    QCoreApplication::processEvents();
}
