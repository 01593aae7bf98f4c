#include "DisplaySleep.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

uint DisplaySleep::aid = 0;
int DisplaySleep::r = -1;

static const char Service[] = "org.freedesktop.ScreenSaver";
static const char Path[] = "/org/freedesktop/ScreenSaver";
static const int Timeout = 2000; // ms; a desktop that does not answer must not stall playback

void DisplaySleep::Hold()
{
    if (r == 0)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        r = 1;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(Service), QLatin1String(Path), QLatin1String(Service),
        QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("Palying Video");
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, Timeout);
    if (reply.isValid()) {
        aid = reply.value();
        r = 0;
    } else {
        r = 1;
    }
}

void DisplaySleep::Release()
{
    if (r != 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(Service), QLatin1String(Path), QLatin1String(Service),
        QStringLiteral("UnInhibit"));
    call << aid;
    QDBusConnection::sessionBus().call(call, QDBus::Block, Timeout);
    r = 1; // released: no longer counted as held, even if the service did not answer
}
