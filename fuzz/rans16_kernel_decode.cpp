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
//    blocks; given enough words (the block padded with zero bytes) they decode
//    to the same bytes wherever the format defines them.  It does not for an
//    order-1 block whose decoding enters a context without slots (a context
//    outside the table's alphabet, or one whose row is all zero): no symbol
//    owns its slots, and variants may differ there.  Such blocks never come
//    from an encoder; they are only checked for safety.  (That every table layout of one kernel decodes a
//    valid block alike is checked on encoder output, rans16_kernel_encode.)
#include <cstdint>
#include <cstring>
#include <vector>

#include "rans16/freq_o1.h"
#include "support/fuzz_support.h"
#include "tessaloom/rans16_kernels.h"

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

// Whether decoding `out` (the scalar decoder's output for the order-1 block)
// went through a context without slots: each 32-way segment starts in
// context 0, and every later byte is decoded in the context of the one
// before it.
bool visits_empty_context(const uint8_t *block, uint32_t n, const std::vector<uint8_t> &out) {
    std::unique_ptr<tessaloom::O1Freqs> m(new tessaloom::O1Freqs);
    if (!tessaloom::freq_read_o1(block, n, m.get())) return true;
    const size_t w = out.size() / 32;
    for (size_t p = 0; p < out.size(); ++p) {
        const bool segment_start = w ? (p % w == 0 && p < 32 * w) : p == 0;
        if (!m->has_slots[segment_start ? 0 : out[p - 1]]) return true;
    }
    return false;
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
        if (cpu_has_sse4()) decs.push_back(order1 ? rans16_dec_o1_sse4 : rans16_dec_o0_sse4);
        if (cpu_has_avx2()) decs.push_back(order1 ? rans16_dec_o1_avx2 : rans16_dec_o0_avx2);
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
    for (const Result &r : plain)
        FUZZ_CHECK(r.ok == plain[0].ok, "every variant accepts and refuses the same blocks");

    // With a word for every output byte no decoder runs out of words, so all
    // variants (and all table layouts) must agree byte for byte.
    const size_t room = size_t(n) + 2 * size_t(out_size) + 160;
    std::vector<uint8_t> fed = padded(block, n, room);
    std::vector<Result> full;
    for (Decoder d : decs) full.push_back(run(d, fed.data(), uint32_t(fed.size()), out_size));
    const bool pinned = !full[0].ok || !(wide && order1) ||
                        !visits_empty_context(fed.data(), uint32_t(fed.size()), full[0].bytes);
    for (const Result &r : full) {
        FUZZ_CHECK(r.ok == full[0].ok, "every variant accepts and refuses the same padded blocks");
        if (pinned) FUZZ_CHECK(r.bytes == full[0].bytes, "every variant decodes a padded block alike");
    }
    if ((sel & 4) && room < 100000) {
        // Past 100000 bytes the order-1 decoders may pick another table
        // layout; the variants must still agree with each other.
        std::vector<uint8_t> big = padded(block, n, 100000 + (sel >> 4));
        std::vector<Result> wide_in;
        for (Decoder d : decs) wide_in.push_back(run(d, big.data(), uint32_t(big.size()), out_size));
        const bool long_pinned = !wide_in[0].ok || !(wide && order1) ||
                                 !visits_empty_context(big.data(), uint32_t(big.size()), wide_in[0].bytes);
        for (const Result &r : wide_in) {
            FUZZ_CHECK(r.ok == wide_in[0].ok, "every variant accepts and refuses the same long blocks");
            if (long_pinned)
                FUZZ_CHECK(r.bytes == wide_in[0].bytes, "every variant decodes a long padded block alike");
        }
    }
    return 0;
}
