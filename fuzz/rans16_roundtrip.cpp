// Round trip through the 4x16 container with flags carved from the input.
//
// Input layout: byte 0 is the low byte of the flags (every stored bit), byte
// 1 the stripe count, byte 2 steers the call (below), byte 3 optionally tiles
// the data to a longer length; the rest is the data.
//
// Properties: the stream fits rans16_compress_bound(); the caller-buffer form
// (at an odd address too) writes the same stream as the allocating form; the
// stream does not depend on the processor mask (the AVX2 encoders write the
// scalar bytes); it decodes to the data under every decoder family, also with
// trailing bytes behind it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/fuzz_support.h"
#include "tessaloom/rans16.h"

using namespace fuzzsupport;

namespace {

const int kMasks[4] = {0xFFFF, 0, CPU_DEC_SSE4, CPU_ENC_AVX2 | CPU_DEC_AVX2};

// Decodes `s` under `mask` and checks it gives the data back.
void check_decodes(const uint8_t *s, uint32_t slen, const uint8_t *data, uint32_t n, int mask) {
    rans16_set_cpu(mask);
    const bool nosize = !(s[0] & FLAG_STRIPE) && (s[0] & FLAG_NOSIZE);
    ExactBuffer in(s, slen);
    ExactBuffer out(n);
    uint32_t got = n;
    uint8_t *r = rans16_uncompress_into(in.data(), slen, out.data(), &got);
    FUZZ_CHECK(r == out.data(), "the stream decodes into an exact buffer");
    FUZZ_CHECK(same_bytes(r, got, data, n), "the stream decodes to the data");
    if (!nosize) {
        uint32_t sz = 0;
        Owned a(rans16_uncompress(in.data(), slen, &sz));
        FUZZ_CHECK(a && same_bytes(a.get(), sz, data, n), "the allocating decoder gives the data");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t raw_size) {
    Carver c(raw, raw_size);
    const int low = c.u8();
    const int stripes = c.u8();
    const int steer = c.u8();
    const int tiling = c.u8();
    // Tiled up to 64 KiB: past every size rule (49999 the last).
    const TiledData carved(c, tiling, [&](int t) {
        // Many columns make many small kernel calls, each with its full
        // tables; keep those inputs short so the search stays fast.
        const size_t want = size_t(t - 0xEF) * 4096;
        return (low & FLAG_STRIPE) && stripes > 16 && want > 8192 ? size_t(8192) : want;
    });
    const uint8_t *data = carved.data();
    size_t n = carved.size();
    int flags = low | (stripes << 8);
    if (steer & 0x01) flags |= FLAG_STRIPE_O1_ONLY;
    if (steer & 0x02) flags |= FLAG_AUTO_WIDE32;
    const int enc_mask = kMasks[(steer >> 2) & 3];
    const int dec_mask = kMasks[(steer >> 4) & 3];
    const bool into = steer & 0x40;
    const bool odd = steer & 0x80;
    const uint32_t len = uint32_t(n);

    const uint32_t bound = rans16_compress_bound(len, flags);
    rans16_set_cpu(enc_mask);
    uint32_t slen = 0;
    Owned alloc(rans16_compress(data, len, &slen, flags));
    // With FLAG_STRIPE_O1_ONLY and no order-1 request no column method
    // qualifies; the encoder may refuse that (and only that) combination.
    const bool may_refuse = (flags & FLAG_STRIPE_O1_ONLY) && (flags & FLAG_STRIPE) &&
                            !(flags & 1) && len > 20;
    if (!alloc) {
        FUZZ_CHECK(may_refuse, "the encoder accepts every input");
        rans16_set_cpu(0xFFFF);
        return 0;
    }
    FUZZ_CHECK(slen <= bound, "the stream fits the bound");

    if (into) {
        // A caller buffer of exactly the bound, at an odd address if asked.
        std::vector<uint8_t> room(size_t(bound) + 1);
        uint8_t *at = room.data() + (odd ? 1 : 0);
        ExactBuffer exact(bound);
        uint8_t *dst = odd ? at : exact.data();
        uint32_t cap = bound;
        uint8_t *r = rans16_compress_into(data, len, dst, &cap, flags);
        FUZZ_CHECK(r == dst, "the caller's buffer is returned");
        FUZZ_CHECK(same_bytes(r, cap, alloc.get(), slen), "caller buffer and allocation agree");
    }
    if (enc_mask != 0) {
        rans16_set_cpu(0);
        uint32_t slen0 = 0;
        Owned scalar(rans16_compress(data, len, &slen0, flags));
        FUZZ_CHECK(scalar && same_bytes(scalar.get(), slen0, alloc.get(), slen),
                   "vector and scalar encoders write the same stream");
    }

    check_decodes(alloc.get(), slen, data, len, dec_mask);
    if (dec_mask != 0) check_decodes(alloc.get(), slen, data, len, 0);

    // Bytes after a complete stream are ignored.
    std::vector<uint8_t> trailed(alloc.get(), alloc.get() + slen);
    for (int i = 0; i < 7; ++i) trailed.push_back(uint8_t(0xA5 ^ (i * 37) ^ low));
    check_decodes(trailed.data(), uint32_t(trailed.size()), data, len, dec_mask);
    rans16_set_cpu(0xFFFF);
    return 0;
}
