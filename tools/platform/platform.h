// The few operating-system services the programs need, behind one small
// interface: a wall clock with microseconds and binary standard streams.
// platform_posix.cpp and platform_win32.cpp implement it; everything else in
// tools/ is portable.
#pragma once

#include <cstdio>

namespace platform {

// Seconds and microseconds of the wall clock (time of day).
struct WallTime {
    long sec;
    long usec;
};
WallTime wall_clock();

// Elapsed microseconds from t0 to t1: (s1 - s0) * 1000000 + (u1 - u0) in
// 32-bit signed arithmetic, as the programs report it.
inline int elapsed_us(WallTime t0, WallTime t1) {
    return int(unsigned(t1.sec - t0.sec) * 1000000u + unsigned(t1.usec - t0.usec));
}

// Switches a standard stream to binary mode (no newline translation).  A
// no-op where the system makes no difference between text and binary.
void set_binary_mode(std::FILE *f);

}  // namespace platform
