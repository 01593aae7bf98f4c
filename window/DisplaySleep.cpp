#include "DisplaySleep.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>

uint DisplaySleep::aid = 0;
int DisplaySleep::r = -1;
bool DisplaySleep::wanted = false;
bool DisplaySleep::asking = false;

static const char Service[] = "org.freedesktop.ScreenSaver";
static const char Path[] = "/org/freedesktop/ScreenSaver";
static const int Timeout = 2000; // ms before an unanswered request counts as failed

void DisplaySleep::Hold()
{
    Q_ASSERT(!QCoreApplication::instance()
             || QThread::currentThread() == QCoreApplication::instance()->thread());
    wanted = true;
    Sync();
}

void DisplaySleep::Release()
{
    Q_ASSERT(!QCoreApplication::instance()
             || QThread::currentThread() == QCoreApplication::instance()->thread());
    wanted = false;
    Sync();
}

void DisplaySleep::Sync()
{
    if (asking)
        return; // the answer syncs again
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!wanted && r == 0) {
        QDBusMessage call
            = QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                             QLatin1String(Service), QStringLiteral("UnInhibit"));
        call << aid;
        bus.asyncCall(call, Timeout); // its answer says nothing we need
        r = 1; // released: no longer counted as held, even if the service does not answer
        return;
    }
    if (!wanted || r == 0)
        return;
    if (!bus.isConnected()) {
        r = 1;
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                         QLatin1String(Service), QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("Palying Video");
    asking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, Timeout));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher] {
        watcher->deleteLater();
        asking = false;
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isValid()) {
            aid = reply.value();
            r = 0;
            Sync(); // released meanwhile: give it back at once
        } else {
            r = 1; // asked again at the next Hold, not in a loop
        }
    });
}
