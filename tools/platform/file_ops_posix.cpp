#ifndef _WIN32
#include "platform.h"

#ifdef __linux__
#include <sched.h>
#endif
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace platform {

std::FILE *open_new_file(const std::string &name) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return nullptr;
    std::FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(name.c_str());
    }
    return f;
}

bool rename_replace(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

int usable_processors() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// The armed name lives in static storage and is written only while `armed`
// is false; the handler, on whichever thread the signal lands, reads it only
// after seeing `armed` true (a lock-free atomic, so usable in a handler).
char armed_name[4096];
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void remove_armed(int sig) {
    if (armed.load()) unlink(armed_name);
    // SA_RESETHAND has put the default action back: the process ends as the
    // signal would have ended it (the shell sees 128 + the signal's number).
    raise(sig);
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        // A signal the process was started with ignored (nohup, a shell's
        // background job) stays ignored.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = remove_armed;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

bool arm_interrupt_removal(const std::string &name, std::FILE *) {
    armed.store(false);
    if (name.size() >= sizeof armed_name) return false;
    install_handlers();
    std::memcpy(armed_name, name.c_str(), name.size() + 1);
    armed.store(true);
    return true;
}

void disarm_interrupt_removal() { armed.store(false); }

namespace {
sigset_t mask_before_hold;
}  // namespace

void hold_interruptions() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &mask_before_hold);
}

void release_interruptions() { pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr); }

}  // namespace platform
#endif
