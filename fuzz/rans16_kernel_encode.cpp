// The 4x16 kernels end to end: every encoder the processor has, for the data
// carved from the input, and every decoder of the same family on its block.
//
// Input layout: byte 0 (bit 0: order 1; bit 1: 32-way; bit 2: encode at an
// odd address; bit 3: decode copies padded past 100000 bytes too), byte 1
// optionally tiles the data longer; the rest is the data.
//
// Properties:
//  - the AVX2 encoders write exactly the block of the scalar 32-way encoder;
//  - a caller buffer of exactly the capacity (at an odd address too) gives the
//    same block, and a buffer one byte short is refused;
//  - every decoder of the family (scalar, SSE4.1, AVX2) gives the data back,
//    also when the block is followed by enough bytes to switch the order-1
//    decoders to their long-input table layout.
#include <cstdint>
#include <cstring>
#include <vector>

#include "rans16/kernels.h"
#include "support/fuzz_support.h"

using namespace fuzzsupport;

namespace {

using Encoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);
using Decoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t);

void check_decoders(const std::vector<Decoder> &decs, const uint8_t *block, uint32_t blen,
                    const uint8_t *data, uint32_t n, bool long_copy) {
    ExactBuffer in(block, blen);
    for (Decoder d : decs) {
        ExactBuffer out(n);
        uint8_t *r = d(in.data(), blen, out.data(), n);
        FUZZ_CHECK(r == out.data() && same_bytes(r, n, data, n), "the block decodes to the data");
        Owned a(d(in.data(), blen, nullptr, n));
        FUZZ_CHECK(a && same_bytes(a.get(), n, data, n), "the block decodes to the data");
    }
    if (long_copy && blen < 100000) {
        std::vector<uint8_t> big(100003, 0x5A);
        std::memcpy(big.data(), block, blen);
        for (Decoder d : decs) {
            Owned a(d(big.data(), uint32_t(big.size()), nullptr, n));
            FUZZ_CHECK(a && same_bytes(a.get(), n, data, n),
                       "the long-input table layout decodes the block alike");
        }
    }
}

// The encoders' working capacity: s = floor(1.05 n + table room + 20) in
// double precision, rounded up to even, less 18 (the container's bound for
// order 0 or 1, less its 20 bytes of headers).
uint32_t kernel_capacity(uint32_t n, bool order1) {
    double x = double(n) * 1.05;
    if (order1) x = x + 198147 + 4;
    x = x + 771 + 4 + 20;
    const uint32_t s = uint32_t(x);
    return s + (s & 1) - 18;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t raw_size) {
    Carver c(raw, raw_size);
    const int sel = c.u8();
    const int tiling = c.u8();
    // Tiled up to 64 KiB.
    const TiledData carved(c, tiling, [](int t) { return size_t(t - 0xEF) * 4096 + size_t(t); });
    const uint8_t *data = carved.data();
    size_t size = carved.size();
    if (size > 0xFFFFFFFFu) return 0;
    const uint32_t n = uint32_t(size);
    const bool order1 = sel & 1;
    const bool wide = sel & 2;

    Encoder ref;
    std::vector<Encoder> encs;
    std::vector<Decoder> decs;
    if (!wide) {
        ref = order1 ? rans16_enc_o1_x4 : rans16_enc_o0_x4;
        decs.push_back(order1 ? rans16_dec_o1_x4 : rans16_dec_o0_x4);
    } else {
        ref = order1 ? rans16_enc_o1_x32 : rans16_enc_o0_x32;
        decs.push_back(order1 ? rans16_dec_o1_x32 : rans16_dec_o0_x32);
        if (harness::cpu_has(harness::Isa::sse4)) decs.push_back(order1 ? rans16_dec_o1_sse4 : rans16_dec_o0_sse4);
        if (harness::cpu_has(harness::Isa::avx2)) {
            encs.push_back(order1 ? rans16_enc_o1_avx2 : rans16_enc_o0_avx2);
            decs.push_back(order1 ? rans16_dec_o1_avx2 : rans16_dec_o0_avx2);
        }
    }
    const uint32_t min_n = order1 ? (wide ? 32 : 4) : 0;
    const uint32_t cap = kernel_capacity(n, order1);

    uint32_t blen = 0;
    Owned block(ref(data, n, nullptr, &blen));
    if (n < min_n) {
        FUZZ_CHECK(!block, "order 1 refuses inputs that are too short");
        return 0;
    }
    FUZZ_CHECK(block != nullptr, "the encoder accepts every input");
    FUZZ_CHECK(blen <= cap, "the block fits the kernel capacity");

    // Caller buffers: exactly the capacity (odd address if asked), and one
    // byte short, which must be refused without writing.
    {
        std::vector<uint8_t> room(size_t(cap) + 1);
        uint8_t *at = room.data() + ((sel & 4) ? 1 : 0);
        uint32_t got = cap;
        uint8_t *r = ref(data, n, at, &got);
        FUZZ_CHECK(r == at && same_bytes(r, got, block.get(), blen),
                   "a caller buffer of the capacity gives the same block");
        if (cap > 0) {
            std::vector<uint8_t> shortb(cap - 1, 0xEE);
            got = cap - 1;
            FUZZ_CHECK(!ref(data, n, shortb.data(), &got), "a buffer below the capacity is refused");
            for (uint8_t b : shortb) FUZZ_CHECK(b == 0xEE, "a refused buffer is not written");
        }
    }
    for (Encoder e : encs) {
        uint32_t vlen = 0;
        Owned v(e(data, n, nullptr, &vlen));
        FUZZ_CHECK(v && same_bytes(v.get(), vlen, block.get(), blen),
                   "the vector encoder writes the scalar block");
        std::vector<uint8_t> room(size_t(cap) + 1);
        uint8_t *at = room.data() + ((sel & 4) ? 1 : 0);
        uint32_t got = cap;
        uint8_t *r = e(data, n, at, &got);
        FUZZ_CHECK(r == at && same_bytes(r, got, block.get(), blen),
                   "the vector encoder writes the scalar block into a caller buffer");
    }
    if (n == 0) {
        FUZZ_CHECK(blen == 0, "no data give an empty block");
        return 0;
    }
    check_decoders(decs, block.get(), blen, data, n, sel & 8);
    return 0;
}
