// A table built at first use without the C++ run-time's guarded statics
// (whose __cxa_guard_* calls live in libstdc++) and without a lock.
//
// The first caller to arrive claims the build and runs it; once it has
// published the table (release), every later call sees it ready (acquire).
// A caller arriving while the build is under way does not wait: it is told
// "not ready" and computes its answer the slow way, which the table only
// speeds up, so every caller gets the same result and no one writes the
// table but its builder.
#pragma once

#include <atomic>

namespace tessaloom {

class BuildOnce {
public:
    constexpr BuildOnce() = default;

    // True when the table is ready to read, after building it here when
    // this is the first call.
    template <class Build>
    bool ready(Build build) {
        int s = state_.load(std::memory_order_acquire);
        if (s == kReady) return true;
        if (s != kUnbuilt || !state_.compare_exchange_strong(s, kBuilding, std::memory_order_acquire)) return false;
        build();
        state_.store(kReady, std::memory_order_release);
        return true;
    }

private:
    static constexpr int kUnbuilt = 0, kBuilding = 1, kReady = 2;
    std::atomic<int> state_{kUnbuilt};
};

}  // namespace tessaloom
