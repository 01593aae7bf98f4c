/*
 * Builds the panel from a ring, a text label and a help button, the last two hidden at first, and
 * takes it down in Stop.
 */
#include "MLoad.h"

#include "WLoad.h"
#include "base/Globals.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVariantAnimation>

MLoad::MLoad(QWidget* parent)
    : MPanel(parent)
{
    ring = new WLoad(box, 80, 9, 14, QColor(0x0c, 0x2c, 0x96));
    Add(ring, Qt::AlignHCenter);
    label = new QLabel;
    label->setStyleSheet(QStringLiteral("font-size: 14px"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->hide();
    Add(label, Qt::AlignHCenter);
    helpButton = new QPushButton(tr("Network Help"));
    helpButton->setCursor(Qt::PointingHandCursor);
    helpButton->hide();
    Add(helpButton, Qt::AlignHCenter);
    connect(helpButton, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl(Web(QStringLiteral("/player/")), QUrl::TolerantMode));
    });
}

void MLoad::Stop()
{
    hidden = true;
    // Hiding a widget does not by itself stop an animation.
    ring->animation->stop();
    // Hidden on its own as well, so showing the panel again does not bring the ring back.
    ring->hide();
    hide();
}
