// Hand-offs through Qt's event queue, made visible to ThreadSanitizer.
//
// Qt's queued calls and signals pass through a QMutex that locks inside Qt's own library,
// which is not built with ThreadSanitizer, so it cannot see that a queued call runs after
// what its sender did before posting it. In a ThreadSanitizer build the engine marks its
// cross-thread posts and thread joins here, and the test runtime (tests/tsan/) marks every
// signal emission and event delivery on the same token. In every other build this is empty.
//
//     { const ThreadOrder post; QMetaObject::invokeMethod(worker, ..., Qt::QueuedConnection); }
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QUILLON_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLON_TSAN 1
#endif
#endif

#ifdef QUILLON_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

// Lives for the duration of one post to another thread: everything this thread did before
// happens before the posted call runs there, and the call object Qt builds for it (in our
// inline templates, read by the receiver while Qt's lock orders it) is not tracked.
class ThreadOrder
{
public:
#ifdef QUILLON_TSAN
    ThreadOrder()
    {
        __tsan_release(Token());
        __tsan_ignore_thread_begin();
    }
    ~ThreadOrder()
    {
        __tsan_ignore_thread_end();
    }
    // After a queued call arrived or a thread was waited for.
    static void Receive()
    {
        __tsan_acquire(Token());
    }
    // Before a signal is emitted (tests/tsan/).
    static void Release()
    {
        __tsan_release(Token());
    }

private:
    // One token for the whole program (an inline function's static has a single instance).
    static void* Token()
    {
        static char token;
        return &token;
    }
#else
    ThreadOrder()
    {
    }
    static void Receive()
    {
    }
    static void Release()
    {
    }
#endif
    ThreadOrder(const ThreadOrder&) = delete;
    ThreadOrder& operator=(const ThreadOrder&) = delete;
};
