// Linked into every test executable of a ThreadSanitizer build (tests/CMakeLists.txt).
//
// Qt delivers queued signals and posted events through a QMutex that locks inside Qt's own
// library, which is not built with ThreadSanitizer, so without help every queued signal
// looks like a data race between its sender and its receiver. Here Qt's own hooks mark each
// signal emission as a hand-off (release) and each event delivery as its arrival (acquire),
// on the token the engine uses for its queued calls and thread joins (media/ThreadOrder.h).
// The ordering is coarser than Qt's real one (one token for all threads), so a race is only
// reported when no signal or queued call stands between its two accesses: shared fields the
// threads touch directly, outside the event queue, are what this run checks.
#include "media/ThreadOrder.h"

#include <QtCore/private/qobject_p.h>
#include <QtGlobal>

namespace {
void SignalBegin(QObject*, int, void**)
{
    ThreadOrder::Release();
}

void SignalEnd(QObject*, int)
{
}

bool EventNotify(void**)
{
    ThreadOrder::Receive();
    return false; // the event is delivered as usual
}

QSignalSpyCallbackSet callbacks = {SignalBegin, nullptr, SignalEnd, nullptr};

void Install()
{
    qt_register_signal_spy_callbacks(&callbacks);
    QInternal::registerCallback(QInternal::EventNotifyCallback, EventNotify);
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(Install)
