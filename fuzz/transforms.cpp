// Symbol packing and the run-length transform on their own, both ways.
//
// Byte 0 picks the mode:
//   0: round trip of the data through pack_symbols / unpack_meta / unpack_symbols;
//   1: round trip through rle_encode (symbols chosen by the encoder) / rle_decode;
//   2: hostile packing metadata and packed bytes into an exact output buffer;
//   3: hostile literals, run bytes and symbol list into an exact output buffer.
// The rest of the input is the data (modes 0, 1) or is carved (modes 2, 3).
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/fuzz_support.h"
#include "transforms/pack.h"
#include "transforms/rle.h"

using namespace fuzzsupport;
using namespace tessaloom;

namespace {

void pack_roundtrip(const uint8_t *d, size_t n) {
    if (n == 0) return;
    uint8_t meta[257];
    int meta_len = 0;
    uint64_t packed_len = 0;
    Owned packed(pack_symbols(d, n, meta, &meta_len, &packed_len));
    FUZZ_CHECK(packed, "packing allocates");
    FUZZ_CHECK(meta_len >= 1 && meta_len <= 17 && packed_len <= n, "packing never grows");
    ExactBuffer m(meta, size_t(meta_len));
    uint8_t map[16] = {};
    uint32_t per_byte = 99;
    FUZZ_CHECK(unpack_meta(m.data(), uint32_t(meta_len), n, map, &per_byte) == uint32_t(meta_len),
               "the metadata read back whole");
    ExactBuffer p(packed.get(), size_t(packed_len));
    ExactBuffer out(n);
    uint8_t *r = unpack_symbols(p.data(), packed_len, out.data(), n, per_byte, map);
    FUZZ_CHECK(r == out.data() && std::memcmp(r, d, n) == 0, "packing round trip");
}

void rle_roundtrip(const uint8_t *d, size_t n) {
    std::vector<uint8_t> runs(n + 1);
    uint8_t syms[256];
    int nsyms = 0;
    uint64_t runs_len = 0, lit_len = 0;
    Owned lit(rle_encode(d, n, runs.data(), &runs_len, syms, &nsyms, nullptr, &lit_len));
    FUZZ_CHECK(lit, "the transform allocates");
    FUZZ_CHECK(lit_len <= n && runs_len <= n && nsyms >= 0 && nsyms <= 256, "sizes in range");
    ExactBuffer l(lit.get(), size_t(lit_len)), rb(runs.data(), size_t(runs_len));
    ExactBuffer out(n);
    uint64_t got = n;
    uint8_t *r = rle_decode(l.data(), lit_len, rb.data(), runs_len, syms, nsyms, out.data(), &got);
    FUZZ_CHECK(r == out.data() && got == n && std::memcmp(r, d, n) == 0, "run-length round trip");
    if (n > 0) {
        ExactBuffer shortb(n - 1);
        got = n - 1;
        FUZZ_CHECK(!rle_decode(l.data(), lit_len, rb.data(), runs_len, syms, nsyms, shortb.data(), &got),
                   "an output one byte short is refused");
    }
}

void pack_hostile(Carver &c) {
    const uint32_t out_len = c.u16();
    const uint32_t avail = c.u8() % 20;
    uint8_t map[16] = {};
    uint32_t per_byte = 99;
    const uint32_t take = avail < c.rest_size() ? avail : uint32_t(c.rest_size());
    ExactBuffer m(c.rest(), take);
    const uint32_t used = unpack_meta(m.data(), take, out_len, map, &per_byte);
    FUZZ_CHECK(used <= take, "metadata reads stay inside");
    if (!used) return;
    FUZZ_CHECK(per_byte == 0 || per_byte == 1 || per_byte == 2 || per_byte == 4 || per_byte == 8,
               "codes per byte");
    ExactBuffer p(c.rest() + take, c.rest_size() - take);
    ExactBuffer out(per_byte == 1 ? p.size() : out_len);
    uint8_t *r = unpack_symbols(p.data(), p.size(), out.data(), out_len, per_byte, map);
    if (r) FUZZ_CHECK(r == out.data(), "the output buffer is returned");
}

void rle_hostile(Carver &c) {
    const uint64_t cap = c.u16();
    int nsyms = c.u8();
    if (nsyms == 0) nsyms = 256;
    uint8_t syms[256] = {};
    const size_t have = c.rest_size() < size_t(nsyms) ? c.rest_size() : size_t(nsyms);
    if (have) std::memcpy(syms, c.rest(), have);
    c.skip(have);
    const size_t lit_len = size_t(c.u8()) * 4;
    const size_t take = lit_len < c.rest_size() ? lit_len : c.rest_size();
    ExactBuffer lit(c.rest(), take), runs(c.rest() + take, c.rest_size() - take);
    ExactBuffer out{size_t(cap)};
    uint64_t got = cap;
    uint8_t *r = rle_decode(lit.data(), take, runs.data(), runs.size(), syms, nsyms, out.data(), &got);
    if (r) FUZZ_CHECK(r == out.data() && got <= cap, "the output stays inside its capacity");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Carver c(data, size);
    switch (c.u8() & 3) {
    case 0: pack_roundtrip(c.rest(), c.rest_size()); break;
    case 1: rle_roundtrip(c.rest(), c.rest_size()); break;
    case 2: pack_hostile(c); break;
    default: rle_hostile(c); break;
    }
    return 0;
}
