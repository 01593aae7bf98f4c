/*
 * Lays out the bar, with the program's name at the left and the window buttons at the right, and
 * works out the web address behind the name. A click on the name calls Site, which joins the
 * scheme of Web's address to a shortened `domain`, and hands the result to the desktop to open.
 * Since Site runs at the click, it uses the domain of that moment.
 */
#include "WHead.h"

#include "base/Globals.h"
#include "widgets/BButton.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QUrl>

WHead::WHead(QWidget* parent)
    : QFrame(parent)
    , pinIcon(QStringLiteral(":/img/pin.svg"))
    , pinOnIcon(QStringLiteral(":/img/pin_on.svg"))
{
    // The style sheet selects by this name, so the gradient stays on the frame and does not spread
    // to the buttons.
    setObjectName(QStringLiteral("HEAD"));
    setStyleSheet(QStringLiteral(
        "#HEAD {background: QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgba(0, 0, 0, "
        "0.8), stop: 1 rgba(0, 0, 0, 0));}"));
    setFixedHeight(70);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(18, 15, 15, 23);
    name = new QPushButton(QCoreApplication::applicationName());
    name->setFlat(true);
    name->setFocusPolicy(Qt::NoFocus);
    name->setIcon(QIcon(QStringLiteral(":/skin/icon")));
    name->setIconSize(QSize(32, 32));
    name->setStyleSheet(
        QStringLiteral("color: #FFF; font-weight: bold; font-size: 16px; margin-right:5px;"));
    name->setCursor(Qt::PointingHandCursor);
    layout->addWidget(name);
    layout->addStretch();
    pin = new BButton(QStringLiteral("pin"), tr("Always on Top"), 16, 26);
    min = new BButton(QStringLiteral("min"), tr("Minimize"), 16, 26);
    max = new BButton(QStringLiteral("max"), tr("Maximize"), 16, 26);
    norm = new BButton(QStringLiteral("norm"), tr("Normalize"), 16, 26);
    full = new BButton(QStringLiteral("full"), tr("Full Screen"), 16, 26);
    close = new BButton(QStringLiteral("close"), tr("Exit"), 16, 26);
    for (BButton* button : {pin, min, max, norm, full, close})
        layout->addWidget(button);
    // A hidden widget takes no room in the layout, so max and norm can share one place.
    norm->hide();
    connect(name, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(Site(), QUrl::TolerantMode)); });
}

QString WHead::Site()
{
    // domain is "host[/path]/xx": the site is the host without its first label ("www.") and
    // without the language path. A numeric host or one of two labels is kept whole, so that a
    // local server or a bare domain still leads somewhere.
    QString site = domain.chopped(3);
    const QString host = site.section(QLatin1Char('/'), 0, 0).section(QLatin1Char(':'), 0, 0);
    if (QHostAddress(host).isNull() && host.count(QLatin1Char('.')) >= 2)
        site = site.mid(site.indexOf(QLatin1Char('.')) + 1);
    return Web(QString()).section(QLatin1String("://"), 0, 0) + QLatin1String("://") + site;
}
