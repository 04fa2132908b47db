// Hostile blocks straight into the 4x16 kernel decoders.
//
// Input layout: byte 0 picks the family (bit 0 order, bit 1 32-way) and the
// extras (bit 2: also decode from a copy padded past 100000 bytes, which is
// where the order-1 decoders switch table layout; bit 3: ask for more than
// 0x7FFFFFFE bytes, which must be refused at once); bytes 1 to 3 are the
// output length (at most 2^17); the rest is the block.
//
// Properties:
//  - every decoder stays inside its buffers and accepts or refuses the block
//    the same way with an allocated and with a caller's output;
//  - the 32-way variants (scalar, SSE4.1, AVX2) accept and refuse the same
//    blocks and decode an accepted one to the same bytes, also when the
//    block is padded with zero bytes (enough words for every step) and when
//    decoding enters an order-1 context without slots (which every decoder
//    reads as symbol 0 alone).  (That every table layout of one kernel
//    decodes a valid block alike is checked on encoder output,
//    rans16_kernel_encode.)
#include <cstdint>
#include <cstring>
#include <vector>

#include "rans16/kernels.h"
#include "support/fuzz_support.h"

using namespace fuzzsupport;

namespace {

using Decoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t);

struct Result {
    bool ok;
    std::vector<uint8_t> bytes;
};

Result run(Decoder dec, const uint8_t *block, uint32_t in_size, uint32_t out_size) {
    ExactBuffer in(block, in_size);
    Owned a(dec(in.data(), in_size, nullptr, out_size));
    ExactBuffer out(out_size);
    uint8_t *r = dec(in.data(), in_size, out.data(), out_size);
    FUZZ_CHECK((a != nullptr) == (r != nullptr), "allocating and caller-buffer forms agree");
    Result res{r != nullptr, {}};
    if (r) {
        FUZZ_CHECK(r == out.data(), "the caller's buffer is returned");
        FUZZ_CHECK(std::memcmp(a.get(), r, out_size) == 0, "both forms decode the same bytes");
        res.bytes.assign(r, r + out_size);
    }
    return res;
}

// A copy of the block followed by zero bytes, `total` bytes in all.
std::vector<uint8_t> padded(const uint8_t *block, uint32_t n, size_t total) {
    std::vector<uint8_t> p(total > n ? total : n, 0);
    if (n) std::memcpy(p.data(), block, n);
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t raw_size) {
    Carver c(raw, raw_size);
    const int sel = c.u8();
    uint32_t out_size = (c.u8() | (c.u8() << 8) | (c.u8() << 16)) & 0x1FFFFF;
    if (out_size > kMaxDecoded) out_size = kMaxDecoded;
    const uint8_t *block = c.rest();
    if (c.rest_size() > 0xFFFFFFFFu) return 0;
    const uint32_t n = uint32_t(c.rest_size());
    const bool order1 = sel & 1;
    const bool wide = sel & 2;

    std::vector<Decoder> decs;
    if (!wide) {
        decs.push_back(order1 ? rans16_dec_o1_x4 : rans16_dec_o0_x4);
    } else {
        decs.push_back(order1 ? rans16_dec_o1_x32 : rans16_dec_o0_x32);
        if (harness::cpu_has(harness::Isa::sse4)) decs.push_back(order1 ? rans16_dec_o1_sse4 : rans16_dec_o0_sse4);
        if (harness::cpu_has(harness::Isa::avx2)) decs.push_back(order1 ? rans16_dec_o1_avx2 : rans16_dec_o0_avx2);
    }

    if (sel & 8) {
        for (Decoder d : decs)
            FUZZ_CHECK(!d(block, n, nullptr, 0x7FFFFFFFu + uint32_t(sel >> 4)),
                       "an output length above 0x7FFFFFFE is refused");
        return 0;
    }

    // As given: safety, and the same acceptance by every variant.
    std::vector<Result> plain;
    for (Decoder d : decs) plain.push_back(run(d, block, n, out_size));
    for (const Result &r : plain) {
        FUZZ_CHECK(r.ok == plain[0].ok, "every variant accepts and refuses the same blocks");
        FUZZ_CHECK(r.bytes == plain[0].bytes, "every variant decodes an accepted block alike");
    }

    // With a word for every output byte no decoder runs out of words; all
    // variants (and all table layouts) must agree byte for byte.
    const size_t room = size_t(n) + 2 * size_t(out_size) + 160;
    std::vector<uint8_t> fed = padded(block, n, room);
    std::vector<Result> full;
    for (Decoder d : decs) full.push_back(run(d, fed.data(), uint32_t(fed.size()), out_size));
    for (const Result &r : full) {
        FUZZ_CHECK(r.ok == full[0].ok, "every variant accepts and refuses the same padded blocks");
        FUZZ_CHECK(r.bytes == full[0].bytes, "every variant decodes a padded block alike");
    }
    if ((sel & 4) && room < 100000) {
        // Past 100000 bytes the order-1 decoders may pick another table
        // layout; the variants must still agree with each other.
        std::vector<uint8_t> big = padded(block, n, 100000 + (sel >> 4));
        std::vector<Result> wide_in;
        for (Decoder d : decs) wide_in.push_back(run(d, big.data(), uint32_t(big.size()), out_size));
        for (const Result &r : wide_in) {
            FUZZ_CHECK(r.ok == wide_in[0].ok, "every variant accepts and refuses the same long blocks");
            FUZZ_CHECK(r.bytes == wide_in[0].bytes, "every variant decodes a long padded block alike");
        }
    }
    return 0;
}
