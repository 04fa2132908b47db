// Round trip through the adaptive arithmetic container with flags carved
// from the input.
//
// Input layout: byte 0 is the low byte of the flags (FLAG_EXT, which is
// always refused, is cleared), byte 1 the column count, byte 2 steers the call
// (bit 0: column count of 256 or more, which must be refused when striping
// applies; bit 1: encode into a caller buffer of exactly the bound; bit 2: at
// an odd address; bit 3: also into a buffer smaller than the bound, by the
// fraction in byte 4), byte 3 optionally tiles the data longer; from byte 5
// on, the data.
//
// Properties: the stream fits range_compress_bound(); caller buffer and
// allocation give the same stream; a smaller buffer is never written past
// and gives, if anything, a stream that decodes; every stream decodes to the
// data, also with trailing bytes behind it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/fuzz_support.h"
#include "tessaloom/range.h"

using namespace fuzzsupport;

namespace {

void check_decodes(const uint8_t *s, uint32_t slen, const uint8_t *data, uint32_t n) {
    const bool nosize = !(s[0] & FLAG_STRIPE) && (s[0] & FLAG_NOSIZE);
    ExactBuffer in(s, slen);
    ExactBuffer out(n);
    uint32_t got = n;
    uint8_t *r = range_uncompress_into(in.data(), slen, out.data(), &got);
    FUZZ_CHECK(r == out.data() && same_bytes(r, got, data, n), "the stream decodes to the data");
    if (!nosize) {
        uint32_t sz = 0;
        Owned a(range_uncompress(in.data(), slen, &sz));
        FUZZ_CHECK(a && same_bytes(a.get(), sz, data, n), "the allocating decoder gives the data");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t raw_size) {
    Carver c(raw, raw_size);
    const int low = c.u8() & ~FLAG_EXT;
    int cols = c.u8();
    const int steer = c.u8();
    const int tiling = c.u8();
    const int shrink = c.u8();
    // Tiled up to 8 KiB.
    const TiledData carved(c, tiling, [](int t) { return size_t(t - 0xEF) * 512; });
    const uint8_t *data = carved.data();
    size_t n = carved.size();
    if (steer & 1) cols += 256;
    const int flags = low | (cols << 8);
    const uint32_t len = uint32_t(n);

    const int64_t bound = range_compress_bound(len, flags);
    uint32_t slen = 0;
    Owned alloc(range_compress(data, len, &slen, flags));
    if ((flags & FLAG_STRIPE) && cols > 255 && len > 20) {
        FUZZ_CHECK(!alloc, "a column count above 255 is refused");
        return 0;
    }
    FUZZ_CHECK(alloc, "the encoder accepts every input");
    FUZZ_CHECK(int64_t(slen) <= bound, "the stream fits the bound");

    if (steer & 2) {
        std::vector<uint8_t> room(size_t(bound) + 1);
        ExactBuffer exact{size_t(bound)};
        uint8_t *dst = (steer & 4) ? room.data() + 1 : exact.data();
        uint32_t cap = uint32_t(bound);
        uint8_t *r = range_compress_into(data, len, dst, &cap, flags);
        FUZZ_CHECK(r == dst && same_bytes(r, cap, alloc.get(), slen),
                   "caller buffer and allocation agree");
    }
    if (steer & 8) {
        const uint32_t cap = uint32_t(uint64_t(bound) * uint32_t(shrink) / 256);
        ExactBuffer small(cap);
        uint32_t got = cap;
        uint8_t *r = range_compress_into(data, len, small.data(), &got, flags);
        if (r) {
            FUZZ_CHECK(r == small.data() && got <= cap, "a small buffer is not overrun");
            check_decodes(r, got, data, len);
        }
    }

    check_decodes(alloc.get(), slen, data, len);
    std::vector<uint8_t> trailed(alloc.get(), alloc.get() + slen);
    for (int i = 0; i < 7; ++i) trailed.push_back(uint8_t(0x5A ^ (i * 41) ^ low));
    check_decodes(trailed.data(), uint32_t(trailed.size()), data, len);
    return 0;
}
