// No work out of proportion to the input, without the decode targets'
// 128 KiB output cap: the first byte picks a decoder that writes into a
// caller's buffer (the 4x16 container, the arithmetic one, the early 32-way
// codec), the rest is the stream, decoded into a lazily provided 32 MiB
// buffer.  When the decoder refuses, the pages it wrote are counted (not
// timed) and held to the densest output a valid stream of that many bytes
// can have, plus the arithmetic decoders' check stride of 65,536 literals
// and two pages per lane.  Damage is in general seen only when the bytes it
// changed are read (or at the end), so nothing less can be promised:
//   rANS, 12-bit order 0: a symbol costs at least -log2(4095/4096) bits,
//     so at most 22,711 bytes per stream byte;
//   arithmetic: with T <= 65519 and every active symbol at least 1, a
//     symbol costs at least -log2(1 - 1/T) bits and gives one byte, a run
//     symbol at least -log2(1 - 3/T) and gives at most three: at most
//     363,312 bytes per stream byte.
// Stored lengths above the buffer are refused by the capacity check before
// any work; accepted streams are valid ones and are not held to the bound.
//
// Order-1 rANS blocks are left out (4x16 streams with the order bit or
// striped, the 32-way order 1): a context whose row gives all its slots to
// its own byte never moves a lane's state, so such a lane consumes no words
// and damage to its state shows only at the end of its segment, after
// writing it (rans16.h, "Work").  So are arithmetic payloads of the one
// symbol 0 without runs (and, not to parse them, striped and packed
// arithmetic streams): their valid streams code some 170,000 bytes per
// coded byte, and damage is seen when its byte is read (range.h, "Work").
// The 4x8 codec, which only allocates, is measured by tests/alloc.
#include <cstdint>

#include "harness/guarded.h"
#include "rans32/rans32.h"
#include "support/fuzz_support.h"
#include "tessaloom/flags.h"
#include "tessaloom/range.h"
#include "tessaloom/rans16.h"

using namespace fuzzsupport;

namespace {
// An arithmetic stream whose payload alphabet is the one symbol 0 without
// runs, or one not parsed here (striped, packed).
bool range_single_symbol(const uint8_t *in, uint32_t n) {
    if (in[0] & (FLAG_STRIPE | FLAG_PACK)) return true;
    if (in[0] & (FLAG_RLE | FLAG_CAT)) return false;
    uint32_t p = 1;
    if (!(in[0] & FLAG_NOSIZE))
        while (p < n && (in[p++] & 0x80)) {
        }
    return p < n && in[p] == 1;
}

constexpr uint32_t kCap = 32u << 20;
constexpr uint64_t kRansPerByte = 22711;
constexpr uint64_t kRangePerByte = 363312;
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
    const uint64_t per_byte = data[0] % 3 == 1 ? kRangePerByte : kRansPerByte;
    switch (data[0] % 3) {
    case 0:
        if (in[0] & (1 | FLAG_STRIPE)) return 0;  // order 1, or columns of either order
        r = rans16_uncompress_into(in, n, out.data(), &cap);
        break;
    case 1:
        if (range_single_symbol(in, n)) return 0;
        r = range_uncompress_into(in, n, out.data(), &cap);
        break;
    default: r = rans32_uncompress_into(in, n, out.data(), &cap, 0); break;
    }
    if (r) {
        FUZZ_CHECK(r == out.data() && cap <= kCap, "the caller's buffer, within its capacity");
        return 0;
    }
    const uint64_t written = uint64_t(out.resident_pages()) * page;
    FUZZ_CHECK(written <= per_byte * n + kStride + (2 * kLanes + 2) * page,
               "a refusal writes in proportion to its input");
    return 0;
}
