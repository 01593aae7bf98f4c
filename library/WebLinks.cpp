/*
 * Routes a label's link clicks through a scheme check before the desktop gets to open them.
 */
#include "WebLinks.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace WebLinks {

void Only(QLabel* label)
{
    // With this on, QLabel would open links itself and not emit linkActivated.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) {
        const QUrl url(link);
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
            || scheme == QLatin1String("mailto"))
            QDesktopServices::openUrl(url);
    });
}

} // namespace WebLinks
