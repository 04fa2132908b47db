// Peak heap use of a decoder call, measured through the AddressSanitizer
// allocator's hooks (in builds without it the meter reads 0 and every bound
// holds trivially).
//
// Decode targets hold a decoder to: peak bytes live during the call at most
// kDecodeBudgetFactor x the decoded length (output, one scratch buffer of the
// decoded length, run-length metadata no longer than it) plus
// kTableAllowance for the fixed tables (order-1 decoder rows, the
// arithmetic coder's models, the 4x8 codec's work area: a few MiB at most).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

#ifdef TESSALOOM_FUZZ_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);
#endif

namespace fuzzsupport {

constexpr uint64_t kDecodeBudgetFactor = 3;
constexpr uint64_t kTableAllowance = 8u << 20;

inline uint64_t decode_budget(uint64_t decoded_len) {
    return kDecodeBudgetFactor * decoded_len + kTableAllowance;
}

namespace meter_detail {
struct State {
    bool on = false;
    uint64_t live = 0, peak = 0;
};
inline State state;
#ifdef TESSALOOM_FUZZ_ASAN
inline void on_malloc(const volatile void *, size_t n) {
    if (!state.on) return;
    state.live += n;
    if (state.live > state.peak) state.peak = state.live;
}
inline void on_free(const volatile void *p) {
    if (!state.on || !p) return;
    const uint64_t n = __sanitizer_get_allocated_size(p);
    state.live -= n < state.live ? n : state.live;  // blocks from before the call count 0
}
#endif
}  // namespace meter_detail

// Measures from construction to peak(); one at a time.
class AllocMeter {
public:
    AllocMeter() {
#ifdef TESSALOOM_FUZZ_ASAN
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(meter_detail::on_malloc, meter_detail::on_free) != 0;
        (void)installed;
#endif
        meter_detail::state = {true, 0, 0};
    }
    ~AllocMeter() { meter_detail::state.on = false; }
    AllocMeter(const AllocMeter &) = delete;
    AllocMeter &operator=(const AllocMeter &) = delete;
    uint64_t peak() const { return meter_detail::state.peak; }
};

}  // namespace fuzzsupport
