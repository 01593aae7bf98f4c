/*
 * Stacks the logo, the application's name and its version on a black ground; both texts are read
 * once, in the constructor, so they must be set on the application before this widget is made.
 */
#include "WLogo.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

WLogo::WLogo(QWidget* parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background: #000"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This stretch and the one at the end share the spare height, which keeps the block centred.
    layout->addStretch();
    auto* logo = new QLabel;
    // The picture is fitted into the square undistorted: 220 by 110 becomes 110 by 55.
    logo->setPixmap(QPixmap(QStringLiteral(":/skin/logo"))
                        .scaled(110, 110, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo, 0, Qt::AlignCenter);
    layout->addSpacing(10);
    auto* name = new QLabel(QCoreApplication::applicationName());
    name->setFixedHeight(32);
    name->setStyleSheet(QStringLiteral("font-size: 32px; font-weight:bold; height: 5px"));
    layout->addWidget(name, 0, Qt::AlignCenter);
    auto* version = new QLabel(QLatin1String("Version ") + QCoreApplication::applicationVersion());
    version->setStyleSheet(QStringLiteral("font-size: 15px"));
    layout->addWidget(version, 0, Qt::AlignCenter);
    layout->addStretch();
}
