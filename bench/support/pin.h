// Pins the calling process to the processor it runs on, where the system
// allows it, so that every timed row of a benchmark runs on the same core.
// Header-only: every benchmark is a program of its own.
#pragma once

#if defined(__linux__)
#include <sched.h>
#endif

namespace benchsupport {

// Returns what was done, for the benchmark's heading.
inline const char *pin_to_one_core() {
#if defined(__linux__)
    int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) == 0) return "pinned to one core";
    }
#endif
    return "not pinned";
}

}  // namespace benchsupport
