// SIGTERM and SIGHUP (a logout, a shutdown, a closed terminal) as a Qt signal on the main
// thread, so that the program ends through the window's orderly end and keeps the learner's
// progress, instead of dying where it stands.
//
// The handler only writes one byte into a socket pair (write(2) is async-signal-safe); a
// QSocketNotifier on the main thread reads it and emits Ended. The handlers this object
// replaced are put back by its destructor: tests make several windows in one process, and a
// signal after the window is gone must do what it did before.
//
// Ownership and thread: made and deleted on the main thread (a child of the window). The
// handler's socket is process-wide: while one EndSignals is installed, another one made beside
// it (two windows at once, in tests) installs nothing and stays inert.
#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;

    // The handlers are installed (false when the socket pair or sigaction failed: the signals
    // then keep their previous handling).
    bool Installed() const { return installed; }

signals:
    // SIGTERM or SIGHUP arrived. Emitted once: a second signal while the program ends is read
    // and dropped.
    void Ended(int signal);

private:
    static void Handler(int signal);
    void Read();

    QSocketNotifier* notifier = nullptr; // child
    int ends[2] = {-1, -1}; // [0] written by the handler, [1] read here
    struct sigaction previousTerm = {};
    struct sigaction previousHup = {};
    bool installed = false;
    bool emitted = false;
};
