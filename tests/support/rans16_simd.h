// Helpers of the block-kernel tests (rans16/test_kernels.cpp, rans16/x86/,
// cpu/ and the damage tests).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cpu/cpu_features.h"
#include "rans16/freq.h"
#include "support/kernel_blocks.h"

namespace simdtest {

using kerneltest::Bytes;
using kerneltest::decode;
using kerneltest::Decoder;
using kerneltest::encode;
using kerneltest::Encoder;

// What the container's selection may run on this processor (the library's
// own query: none on targets other than x86, where the vector entry points
// are the scalar kernels).
inline bool have_avx2() { return tessaloom::cpu_avx2_capable(tessaloom::cpu_features_query()); }
inline bool have_sse4() { return tessaloom::cpu_sse4_capable(tessaloom::cpu_features_query()); }

// n bytes of 'a' with about `rare` in 4096 of them 'b' (at least one),
// deterministic: very few words per step.
inline Bytes two_values(size_t n, uint32_t rare) {
    Bytes v(n, 'a');
    uint32_t acc = 0;
    for (size_t i = 0; i < n; i++) {
        acc += rare;
        if (acc >= 4096) {
            acc -= 4096;
            v[i] = 'b';
        }
    }
    if (n) v[n / 2] = 'b';
    return v;
}

// Long runs of a few symbols (an order-1 model of 12 bits) in which 'Z' is
// always followed by 'z': that context has one symbol of frequency 4096.
inline Bytes one_symbol_context(size_t n) {
    Bytes v(n);
    uint32_t r = 12345;
    for (size_t i = 0; i < n;) {
        r = r * 1103515245u + 12345u;
        const uint8_t sym = uint8_t("ACGT"[(r >> 16) % 4]);
        for (size_t k = 0, len = 50 + (r >> 8) % 400; k < len && i < n; k++) v[i++] = sym;
        if (i + 2 < n) {
            v[i++] = 'Z';
            v[i++] = 'z';
        }
    }
    return v;
}

// Bytes of renormalisation words after an order-0 block's table and its
// states (SIZE_MAX for order 1).
inline size_t words_length(const Bytes &block, int order, int lanes) {
    if (order != 0) return SIZE_MAX;
    tessaloom::O0Freqs model;
    const size_t table = tessaloom::freq_read_o0(block.data(), block.data() + block.size(), &model);
    return block.size() - table - 4 * size_t(lanes);
}

}  // namespace simdtest
