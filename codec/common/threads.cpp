#include "common/threads.h"

#include <cstdlib>

namespace tessaloom {

namespace {

// What a new thread is handed: the caller's function and argument, in
// memory of its own so that the caller's frame may end first.
struct Start {
    void (*fn)(void *);
    void *arg;
};

}  // namespace

#if defined(_WIN32)

Mutex::Mutex() { InitializeSRWLock(&m_); }
Mutex::~Mutex() {}
void Mutex::lock() { AcquireSRWLockExclusive(&m_); }
void Mutex::unlock() { ReleaseSRWLockExclusive(&m_); }

CondVar::CondVar() { InitializeConditionVariable(&c_); }
CondVar::~CondVar() {}
void CondVar::wait(Mutex &m) { SleepConditionVariableSRW(&c_, &m.m_, INFINITE, 0); }
void CondVar::signal() { WakeConditionVariable(&c_); }
void CondVar::broadcast() { WakeAllConditionVariable(&c_); }

namespace {
DWORD WINAPI thread_entry(LPVOID p) {
    const Start s = *static_cast<Start *>(p);
    std::free(p);
    s.fn(s.arg);
    return 0;
}
}  // namespace

bool thread_start(Thread &t, void (*fn)(void *), void *arg) {
    Start *s = static_cast<Start *>(std::malloc(sizeof(Start)));
    if (!s) return false;
    *s = {fn, arg};
    t.h = CreateThread(nullptr, 0, thread_entry, s, 0, nullptr);
    if (!t.h) {
        std::free(s);
        return false;
    }
    return true;
}

void thread_join(Thread &t) {
    if (!t.h) return;
    WaitForSingleObject(t.h, INFINITE);
    CloseHandle(t.h);
    t.h = nullptr;
}

#else

Mutex::Mutex() { pthread_mutex_init(&m_, nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(&m_); }
void Mutex::lock() { pthread_mutex_lock(&m_); }
void Mutex::unlock() { pthread_mutex_unlock(&m_); }

CondVar::CondVar() { pthread_cond_init(&c_, nullptr); }
CondVar::~CondVar() { pthread_cond_destroy(&c_); }
void CondVar::wait(Mutex &m) { pthread_cond_wait(&c_, &m.m_); }
void CondVar::signal() { pthread_cond_signal(&c_); }
void CondVar::broadcast() { pthread_cond_broadcast(&c_); }

namespace {
void *thread_entry(void *p) {
    const Start s = *static_cast<Start *>(p);
    std::free(p);
    s.fn(s.arg);
    return nullptr;
}
}  // namespace

bool thread_start(Thread &t, void (*fn)(void *), void *arg) {
    Start *s = static_cast<Start *>(std::malloc(sizeof(Start)));
    if (!s) return false;
    *s = {fn, arg};
    if (pthread_create(&t.t, nullptr, thread_entry, s) != 0) {
        std::free(s);
        return false;
    }
    t.started = true;
    return true;
}

void thread_join(Thread &t) {
    if (!t.started) return;
    pthread_join(t.t, nullptr);
    t.started = false;
}

#endif

}  // namespace tessaloom
