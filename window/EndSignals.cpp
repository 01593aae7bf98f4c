#include "EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The end the handler writes to; -1 while no EndSignals is installed. A plain int read by the
// handler: it is set before the handlers are installed and cleared after they are removed.
volatile sig_atomic_t writeEnd = -1;
} // namespace

EndSignals::EndSignals(QObject* parent)
    : QObject(parent)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (writeEnd != -1)
        return; // another one handles the signals (two windows at once, in tests)
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        ends[0] = ends[1] = -1;
        return;
    }
    // A handler must never block: when the socket is full, the bytes already there say enough.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    notifier = new QSocketNotifier(ends[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &EndSignals::Read);
    writeEnd = ends[0];

    struct sigaction action = {};
    action.sa_handler = &EndSignals::Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // system calls of other threads go on undisturbed
    if (::sigaction(SIGTERM, &action, &previousTerm) != 0)
        return; // the destructor clears writeEnd
    if (::sigaction(SIGHUP, &action, &previousHup) != 0) {
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        return;
    }
    installed = true;
}

EndSignals::~EndSignals()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (installed) {
        ::sigaction(SIGHUP, &previousHup, nullptr);
        ::sigaction(SIGTERM, &previousTerm, nullptr);
    }
    if (ends[0] >= 0 && writeEnd == ends[0])
        writeEnd = -1;
    delete notifier;
    for (int end : ends)
        if (end >= 0)
            ::close(end);
}

void EndSignals::Handler(int signal)
{
    const int saved = errno; // the interrupted code may be looking at errno
    const int end = writeEnd;
    if (end >= 0) {
        const char byte = char(signal);
        const ssize_t written = ::write(end, &byte, 1);
        (void)written; // full or closed: nothing a handler could do about it
    }
    errno = saved;
}

void EndSignals::Read()
{
    char bytes[16];
    ssize_t n = 0;
    int first = 0;
    // Drain everything the handler wrote, so that the notifier does not fire again for it.
    while ((n = ::read(ends[1], bytes, sizeof bytes)) > 0)
        if (!first)
            first = bytes[0];
    if (first && !emitted) {
        emitted = true;
        emit Ended(first);
    }
}
