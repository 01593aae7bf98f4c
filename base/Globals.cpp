/*
 * Builds the server, help and content addresses from build settings, checks picture names, and
 * restarts the player with the arguments StartedWith stored. Web needs domain set first, or the
 * address has no host.
 */
#include "Globals.h"

#include "BuildSettings.h"

#include <QCoreApplication>
#include <QProcess>

// Each arg() fills the lowest-numbered marker left, so the order matters: p=2, v=33, then the
// product identifier.
const QString API = QStringLiteral(QUILLON_API_ADDRESS "/?p=%1&v=%2&u=%3")
                        .arg(PlatformCode)
                        .arg(BuildNumber)
                        .arg(QStringLiteral(QUILLON_PRODUCT_ID));

QString domain;

namespace {
QStringList startArguments; // main thread: set once before the application object exists
}

QString HelpSite()
{
    return QStringLiteral(QUILLON_HELP_SITE);
}

QString Web(const QString& path)
{
    // domain carries the site without its scheme; the scheme comes from the build setting.
    const QString site = HelpSite();
    const int colon = site.indexOf(QLatin1String("://"));
    const QString scheme = colon > 0 ? site.left(colon) : QStringLiteral("https");
    return scheme + QLatin1String("://") + domain + path;
}

QString ContentHost(int n, bool secure)
{
    return (secure ? QLatin1String("https://") : QLatin1String("http://"))
        + QStringLiteral(QUILLON_CONTENT_HOST).arg(n);
}

bool PlainFileName(const QString& name)
{
    // Only whole names are compared with the dots, so "..a.png" passes while "a/b.png" fails.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

void StartedWith(const QStringList& arguments)
{
    startArguments = arguments;
}

bool Restart()
{
    // Detached, so the new process outlives this one; false means it did not start.
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), startArguments);
}
