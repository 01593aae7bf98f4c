#include "MLoad.h"

#include "WLoad.h"
#include "base/Globals.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

MLoad::MLoad(QWidget* parent)
    : QFrame(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* box = new QWidget;
    box->setMaximumSize(350, 210);
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    outer->addWidget(box);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(15);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addStretch();
    ring = new WLoad(box, 80, 9, 14, QColor(0x0c, 0x2c, 0x96));
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    label = new QLabel;
    label->setStyleSheet(QStringLiteral("font-size: 14px"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->hide();
    layout->addWidget(label, 0, Qt::AlignHCenter);
    helpButton = new QPushButton(tr("Network Help"));
    helpButton->setCursor(Qt::PointingHandCursor);
    helpButton->hide();
    layout->addWidget(helpButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(helpButton, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl(Web(QStringLiteral("/player/")), QUrl::TolerantMode));
    });
    hide();
}

void MLoad::Stop()
{
    hidden = true;
    ring->animation->stop();
    ring->hide();
    hide();
}
