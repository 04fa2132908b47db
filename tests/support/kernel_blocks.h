// Calling a 4x16 block kernel from a test: encode into an allocated block,
// decode a guarded copy of a block into a guarded output of the raw length.
// Shared by the scalar and vector kernel tests (4 and 32 lanes, both orders).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "harness/guarded.h"

namespace kerneltest {

using Bytes = std::vector<uint8_t>;
using Encoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);
using Decoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t);

// The block `enc` writes for `in`; empty when it returns null.
inline Bytes encode(Encoder enc, const Bytes &in) {
    uint32_t size = 0;
    uint8_t *out = enc(in.data(), uint32_t(in.size()), nullptr, &size);
    if (!out) return {};
    Bytes block(out, out + size);
    std::free(out);
    return block;
}

// Decodes n bytes from a guarded copy of the block into a guarded output
// first filled with `fill` (so a test can see bytes a decoder left alone);
// false on a null result.
inline bool decode(Decoder dec, const Bytes &block, size_t n, Bytes *out, uint8_t fill = 0) {
    harness::GuardedBuffer in(block);
    harness::GuardedBuffer o(n);
    std::fill(o.data(), o.data() + n, fill);
    if (!dec(in.data(), uint32_t(block.size()), o.data(), uint32_t(n))) return false;
    out->assign(o.data(), o.data() + n);
    return true;
}

}  // namespace kerneltest
