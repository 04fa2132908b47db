// Round trip through the 4x8 codec.  Byte 0 is the order argument (any
// non-zero value selects order 1), byte 1 optionally tiles the data longer;
// the rest is the data.  The stream fits floor(1.05 n) + 198156 bytes, has
// order byte 0 for inputs under 4 bytes (and for order 0), its length fields
// are right, and it decodes to the data through every entry point that
// accepts its order.
#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "support/fuzz_support.h"
#include "tessaloom/rans8.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t raw_size) {
    Carver c(raw, raw_size);
    const int order = int(int8_t(c.u8()));
    const int tiling = c.u8();
    // Tiled up to 64 KiB.
    const TiledData carved(c, tiling, [](int t) { return size_t(t - 0xEF) * 4096 + size_t(t); });
    const uint8_t *data = carved.data();
    size_t n = carved.size();
    const uint32_t len = uint32_t(n);

    uint32_t slen = 0;
    Owned s(rans8_compress(data, len, &slen, order));
    FUZZ_CHECK(s, "the encoder accepts every input");
    FUZZ_CHECK(slen <= uint32_t(1.05 * double(len)) + 198156u, "the stream fits the bound");
    FUZZ_CHECK(slen >= 9, "a stream has its header");
    const uint32_t clen = tessaloom::load_le32(s.get() + 1), rlen = tessaloom::load_le32(s.get() + 5);
    FUZZ_CHECK(clen == slen - 9 && rlen == len, "the header lengths are right");
    const int stored = s.get()[0];
    FUZZ_CHECK(stored == ((order != 0 && len >= 4) ? 1 : 0), "the order byte");

    ExactBuffer in(s.get(), slen);
    uint32_t got = 0;
    Owned d(rans8_uncompress(in.data(), slen, &got));
    FUZZ_CHECK(d && same_bytes(d.get(), got, data, len), "the stream decodes to the data");
    Owned e(stored ? rans8_uncompress_o1(in.data(), slen, &got)
                   : rans8_uncompress_o0(in.data(), slen, &got));
    FUZZ_CHECK(e && same_bytes(e.get(), got, data, len), "the order decoder gives the data");
    return 0;
}
