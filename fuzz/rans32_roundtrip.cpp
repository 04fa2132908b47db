// Round trip through the early 32-way codec.  Byte 0 is the order argument
// (non-zero: order 1), byte 1 steers (bit 0: encode into a caller buffer of
// exactly the bound at an odd address), byte 2 optionally tiles the data
// longer; the rest is the data.  The stream fits rans32_compress_bound(); a
// caller buffer of the bound gives the same stream and one byte less is
// refused without touching *out_size; the stream decodes to the data into an
// allocated buffer and into one of exactly the data length.  The scalar
// kernels write and read exactly what the AVX2 kernels do.
#include <cstdint>
#include <cstring>
#include <vector>

#include "rans32/rans32.h"
#include "tessaloom/rans16.h"
#include "support/fuzz_support.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t raw_size) {
    Carver c(raw, raw_size);
    const int order = int(int8_t(c.u8()));
    const int steer = c.u8();
    const int tiling = c.u8();
    // Tiled up to 64 KiB.
    const TiledData carved(c, tiling, [](int t) { return size_t(t - 0xEF) * 4096 + size_t(t); });
    const uint8_t *data = carved.data();
    size_t size = carved.size();
    const uint32_t n = uint32_t(size);

    const uint32_t bound = rans32_compress_bound(n, order);
    uint32_t slen = 0;
    Owned s(rans32_compress(data, n, &slen, order));
    if (n == 0 && !s) return 0;  // an empty input has no defined stream
    FUZZ_CHECK(s, "the encoder accepts every input");
    FUZZ_CHECK(slen <= bound, "the stream fits the bound");

    if (steer & 1) {
        std::vector<uint8_t> room(size_t(bound) + 1);
        uint32_t cap = bound;
        uint8_t *r = rans32_compress_into(data, n, room.data() + 1, &cap, order);
        FUZZ_CHECK(r == room.data() + 1 && same_bytes(r, cap, s.get(), slen),
                   "a caller buffer of the bound gives the same stream");
        ExactBuffer shortb(bound - 1);
        cap = bound - 1;
        FUZZ_CHECK(!rans32_compress_into(data, n, shortb.data(), &cap, order) && cap == bound - 1,
                   "a buffer below the bound is refused");
    }

    rans16_set_cpu(0);  // the scalar kernels
    uint32_t slen0 = 0;
    Owned s0(rans32_compress(data, n, &slen0, order));
    FUZZ_CHECK(s0 && same_bytes(s0.get(), slen0, s.get(), slen), "scalar and AVX2 streams agree");

    ExactBuffer in(s.get(), slen);
    uint32_t got0 = 0;
    Owned d0(rans32_uncompress(in.data(), slen, &got0, order));
    rans16_set_cpu(0xFFFF);
    FUZZ_CHECK(d0 && same_bytes(d0.get(), got0, data, n), "the scalar decoder gives the data");
    uint32_t got = 0;
    Owned d(rans32_uncompress(in.data(), slen, &got, order));
    FUZZ_CHECK(d && same_bytes(d.get(), got, data, n), "the stream decodes to the data");
    ExactBuffer out(n);
    got = n;
    uint8_t *r = rans32_uncompress_into(in.data(), slen, out.data(), &got, order);
    FUZZ_CHECK(r == out.data() && same_bytes(r, got, data, n), "it decodes into an exact buffer");
    return 0;
}
