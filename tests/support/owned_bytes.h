// The codecs return their output in memory they allocate (std::malloc),
// its length through a pointer: a test's call copies it out and frees it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace testsupport {

// Runs `call(&n)`, which returns the allocated output and sets n to its
// length; the bytes, or nullopt when it returned null.  n starts at
// `n_before`, so a test can see a call that leaves it alone.
template <class Call>
std::optional<std::vector<uint8_t>> owned_bytes(Call call, uint32_t n_before = 0) {
    uint32_t n = n_before;
    uint8_t *p = call(&n);
    if (!p) return std::nullopt;
    std::vector<uint8_t> v(p, p + n);
    std::free(p);
    return v;
}

}  // namespace testsupport
