#ifndef _WIN32
#include <time.h>

#include "platform.h"

namespace platform {

namespace {

uint64_t monotonic_ticks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 10000000u + uint64_t(ts.tv_nsec) / 100u;
}

}  // namespace

TickClock choose_tick_clock() { return monotonic_ticks; }

}  // namespace platform
#endif
