#ifdef _WIN32
// Interrupt time: 100-ns units since boot, monotonic, unaffected by changes of
// the time of day.  The precise variant (Windows 10) and the unbiased one
// (Windows 7, which also leaves out time spent asleep) are looked up by name so
// that the program still starts on a system without them.
#include <windows.h>

#include "platform.h"

namespace platform {

namespace {

using RtlGetInterruptTimePreciseFn = ULONGLONG(WINAPI *)(PULONGLONG performance_counter);
using QueryUnbiasedInterruptTimeFn = BOOL(WINAPI *)(PULONGLONG unbiased_time);

RtlGetInterruptTimePreciseFn rtl_get_interrupt_time_precise;
QueryUnbiasedInterruptTimeFn query_unbiased_interrupt_time;

uint64_t precise_interrupt_ticks() {
    ULONGLONG performance_counter;
    return rtl_get_interrupt_time_precise(&performance_counter);
}

uint64_t unbiased_interrupt_ticks() {
    ULONGLONG t = 0;
    query_unbiased_interrupt_time(&t);
    return t;
}

// Milliseconds since boot; wraps after 49.7 days, as the last resort only.
uint64_t tick_count_ticks() { return uint64_t(GetTickCount()) * 10000u; }

void *system_lookup(const char *library, const char *name) {
    HMODULE module = LoadLibraryA(library);
    if (!module) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(module, name));
}

}  // namespace

TickClock choose_tick_clock_with(ProcLookup lookup) {
    if (void *f = lookup("ntdll.dll", "RtlGetInterruptTimePrecise")) {
        rtl_get_interrupt_time_precise = reinterpret_cast<RtlGetInterruptTimePreciseFn>(f);
        return precise_interrupt_ticks;
    }
    if (void *f = lookup("kernel32.dll", "QueryUnbiasedInterruptTime")) {
        query_unbiased_interrupt_time = reinterpret_cast<QueryUnbiasedInterruptTimeFn>(f);
        return unbiased_interrupt_ticks;
    }
    return tick_count_ticks;
}

TickClock choose_tick_clock() { return choose_tick_clock_with(system_lookup); }

}  // namespace platform
#endif
