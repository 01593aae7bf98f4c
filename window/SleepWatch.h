// The machine is about to sleep: logind's PrepareForSleep(true) signal of
// org.freedesktop.login1.Manager (object /org/freedesktop/login1) on the system bus, taken
// only from the peer that owns the name "org.freedesktop.login1" (the bus connection matches
// the sender to that name's owner; the same signal from any other peer is not delivered).
// The window stores the open lesson's progress then, as a sleep may never end in a wake.
// Without a system bus nothing is watched and nothing is said.
//
// Ownership and thread: a child of the window, main thread only (the bus delivers the signal
// through the main event loop).
#pragma once

#include <QObject>

class SleepWatch : public QObject
{
    Q_OBJECT

public:
    explicit SleepWatch(QObject* parent = nullptr);
    ~SleepWatch() override;

    // The signal is subscribed to (a system bus is there).
    bool Watching() const { return watching; }

signals:
    // The machine goes to sleep now.
    void Sleeping();

private slots:
    // The bus's delivery of PrepareForSleep: `start` true before the sleep, false after it.
    void PrepareForSleep(bool start);

private:
    bool watching = false;
};
