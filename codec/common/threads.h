// Threads, a mutex and a condition variable over the operating system's own
// calls (POSIX threads; the Win32 API under _WIN32), for code that must not
// need the C++ run-time: std::thread and std::mutex live in libstdc++.
// Only what a pool of workers needs; errors at creation are reported, the
// other calls cannot fail on a valid object.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace tessaloom {

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    void lock();
    void unlock();

private:
    friend class CondVar;
#if defined(_WIN32)
    SRWLOCK m_;
#else
    pthread_mutex_t m_;
#endif
};

class LockGuard {
public:
    explicit LockGuard(Mutex &m) : m_(m) { m_.lock(); }
    ~LockGuard() { m_.unlock(); }
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;

private:
    Mutex &m_;
};

class CondVar {
public:
    CondVar();
    ~CondVar();
    CondVar(const CondVar &) = delete;
    CondVar &operator=(const CondVar &) = delete;
    // Releases m (held by the caller) while waiting; holds it again on
    // return.  May return without a signal: callers wait in a loop.
    void wait(Mutex &m);
    void signal();
    void broadcast();

private:
#if defined(_WIN32)
    CONDITION_VARIABLE c_;
#else
    pthread_cond_t c_;
#endif
};

// A joinable thread running fn(arg).
struct Thread {
#if defined(_WIN32)
    HANDLE h = nullptr;
#else
    pthread_t t{};
    bool started = false;
#endif
};

// Starts the thread; false when the system refuses one.
bool thread_start(Thread &t, void (*fn)(void *), void *arg);
// Waits for a started thread to end.
void thread_join(Thread &t);

}  // namespace tessaloom
