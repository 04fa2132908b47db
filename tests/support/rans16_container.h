// Helpers shared by the 4x16 container tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "harness/guarded.h"
#include "support/test_data.h"
#include "tessaloom/rans16.h"

namespace rans16_test {

using Bytes = std::vector<uint8_t>;

// Flags word with a stripe count.
inline int striped(int flags, int n) { return flags | FLAG_STRIPE | TESSALOOM_STRIPES(n); }

// Encodes with an allocated output; fails the test when the encoder fails.
inline Bytes encode(const Bytes &in, int flags) {
    uint32_t size = 0;
    uint8_t *p = rans16_compress(in.data(), uint32_t(in.size()), &size, flags);
    EXPECT_NE(p, nullptr) << "flags " << std::hex << flags;
    if (!p) return {};
    Bytes r(p, p + size);
    std::free(p);
    return r;
}

// Decodes a stream placed against a guard page.  With `cap` given the
// output goes into a caller buffer of that capacity (for FLAG_NOSIZE
// streams: the exact length), else the decoder allocates it.
inline std::optional<Bytes> decode(const Bytes &stream, std::optional<uint32_t> cap = {}) {
    harness::GuardedBuffer in(stream);
    if (cap) {
        harness::GuardedBuffer out(*cap);
        uint32_t size = *cap;
        if (!rans16_uncompress_into(in.data(), uint32_t(in.size()), out.data(), &size))
            return std::nullopt;
        EXPECT_LE(size, *cap);
        return Bytes(out.data(), out.data() + size);
    }
    uint32_t size = 0;
    uint8_t *p = rans16_uncompress(in.data(), uint32_t(in.size()), &size);
    if (!p) return std::nullopt;
    Bytes r(p, p + size);
    std::free(p);
    return r;
}

// Byte patterns by structure.
using testsupport::random_bytes;

// Runs of random values with lengths 1 .. 2 * avg_run - 1.
inline Bytes runs_of(size_t n, uint32_t seed, int alphabet, int avg_run) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        const size_t r = 1 + rng() % (2 * avg_run - 1);
        b.insert(b.end(), std::min(r, n - b.size()), uint8_t(rng() % alphabet));
    }
    return b;
}

// Skewed text-like data: an order-1 source with a few likely successors.
inline Bytes markov_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    uint8_t prev = 'a';
    for (auto &x : b) {
        const uint32_t r = rng() % 16;
        x = r < 10 ? uint8_t('a' + (prev * 7 + r % 3) % 26) : r < 15 ? uint8_t(' ') : uint8_t(rng());
        prev = x;
    }
    return b;
}

}  // namespace rans16_test
