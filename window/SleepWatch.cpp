#include "SleepWatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

namespace {
const char Service[] = "org.freedesktop.login1";
const char Path[] = "/org/freedesktop/login1";
const char Interface[] = "org.freedesktop.login1.Manager";
const char Name[] = "PrepareForSleep";
} // namespace

SleepWatch::SleepWatch(QObject* parent)
    : QObject(parent)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return; // no system bus (a container, a minimal system): nothing to watch
    // The service name makes the connection deliver only what its owner sends.
    watching = bus.connect(QLatin1String(Service), QLatin1String(Path), QLatin1String(Interface),
                           QLatin1String(Name), this, SLOT(PrepareForSleep(bool)));
}

SleepWatch::~SleepWatch()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!watching)
        return;
    QDBusConnection::systemBus().disconnect(QLatin1String(Service), QLatin1String(Path),
                                            QLatin1String(Interface), QLatin1String(Name), this,
                                            SLOT(PrepareForSleep(bool)));
}

void SleepWatch::PrepareForSleep(bool start)
{
    if (start)
        emit Sleeping();
}
