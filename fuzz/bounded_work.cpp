// No work out of proportion to the input, without the decode targets'
// 128 KiB output cap: the first byte picks a decoder that writes into a
// caller's buffer (4x16 and arithmetic containers, the early 32-way codec
// of either order), the rest is the stream, decoded into a lazily provided
// 32 MiB buffer.  When the decoder refuses, the pages it wrote are counted
// (not timed): at most kPerInputByte per stream byte, plus the arithmetic
// decoders' check stride of 65,536 literals and two pages per lane (an
// order-1 rANS lane writes its own segment).  Stored lengths above the
// buffer are refused by the capacity check before any work; accepted
// streams are valid ones and are not held to the bound.  The 4x8 codec,
// which only allocates, is measured by tests/alloc.
#include <cstdint>

#include "harness/guarded.h"
#include "rans32/rans32.h"
#include "support/fuzz_support.h"
#include "tessaloom/range.h"
#include "tessaloom/rans16.h"

using namespace fuzzsupport;

namespace {
constexpr uint32_t kCap = 32u << 20;
constexpr uint64_t kPerInputByte = 64;
constexpr uint64_t kStride = 1u << 16;
constexpr uint64_t kLanes = 32;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    static harness::LazyBuffer out(kCap);
    static const uint64_t page = harness::page_size();
    if (out.resident_pages() < 0) return 0;  // cannot count here
    out.reset();
    const uint8_t *in = data + 1;
    const uint32_t n = uint32_t(size - 1);
    uint32_t cap = kCap;
    uint8_t *r;
    switch (data[0] % 4) {
    case 0: r = rans16_uncompress_into(in, n, out.data(), &cap); break;
    case 1: r = range_uncompress_into(in, n, out.data(), &cap); break;
    default: r = rans32_uncompress_into(in, n, out.data(), &cap, data[0] % 4 - 2); break;
    }
    if (r) {
        FUZZ_CHECK(r == out.data() && cap <= kCap, "the caller's buffer, within its capacity");
        return 0;
    }
    const uint64_t written = uint64_t(out.resident_pages()) * page;
    FUZZ_CHECK(written <= kPerInputByte * n + kStride + (2 * kLanes + 2) * page,
               "a refusal writes in proportion to its input");
    return 0;
}
