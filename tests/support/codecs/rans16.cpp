// The 4x16 codec's entry of the codec table: its container round trips
// (every stream decoded into an allocated buffer and into a caller buffer of
// exactly its length; streams that may hold 32-way blocks decoded with the
// vector kernels both allowed and forbidden), its rows, and its kernel
// families (4-way and 32-way, both orders, scalar, SSE4.1 and AVX2).
#include <gtest/gtest.h>

#include <memory>

#include "harness/guarded.h"
#include "rans16/freq.h"
#include "rans16/freq_o1.h"
#include "rans16/kernels.h"
#include "support/codec_table.h"
#include "support/kernel_blocks.h"
#include "support/rans16_container.h"
#include "support/rans16_simd.h"

namespace testsupport {
namespace {

using rans16_test::markov_bytes;  // the container tests' text, not test_data.h's
using rans16_test::runs_of;
using rans16_test::striped;

void round_trip(const Bytes &in, int flags) {
    SCOPED_TRACE(testing::Message() << in.size() << " bytes, flags 0x" << std::hex << flags);
    const Bytes s = rans16_test::encode(in, flags);
    ASSERT_FALSE(s.empty());
    const bool nosize = !(s[0] & FLAG_STRIPE) && (s[0] & FLAG_NOSIZE);
    if (!nosize) {
        ASSERT_EQ(rans16_test::decode(s), in);
    }
    ASSERT_EQ(rans16_test::decode(s, uint32_t(in.size())), in);
    if (flags & (FLAG_WIDE32 | FLAG_AUTO_WIDE32)) {
        rans16_set_cpu(0);
        EXPECT_EQ(rans16_test::decode(s, uint32_t(in.size())), in) << "scalar kernels only";
        rans16_set_cpu(0xFFFF);
    }
}

// Every combination of orders, widths, packing, run-length, striping (none
// and several counts), omitted length, stored data and automatic width.
std::vector<int> flag_matrix() {
    std::vector<int> all;
    for (int order : {0x00, 0x01})
        for (int wide : {0, int(FLAG_WIDE32)})
            for (int pack : {0, int(FLAG_PACK)})
                for (int rle : {0, int(FLAG_RLE)})
                    for (int stripes : {-1, 1, 2, 0, 7})
                        for (int nosize : {0, int(FLAG_NOSIZE)})
                            for (int cat : {0, int(FLAG_CAT)})
                                for (int autow : {0, int(FLAG_AUTO_WIDE32)}) {
                                    int f = order | wide | pack | rle | nosize | cat | autow;
                                    if (stripes >= 0) f = striped(f, stripes);
                                    all.push_back(f);
                                }
    return all;
}

std::vector<RoundTripSet> round_trips() {
    return {
        // The whole matrix over the sizes where the rules change, each with
        // data that every transform treats differently: one value, few
        // values with runs, skewed text, noise.
        {"FlagMatrixOnSmallBuffers",
         [] {
             std::vector<Bytes> v;
             uint32_t seed = 100;
             for (size_t n : {0, 1, 7, 8, 21, 33, 1001, 3000}) {
                 v.push_back(Bytes(n, 0x5A));
                 v.push_back(runs_of(n, seed++, 3, 6));
                 v.push_back(markov_bytes(n, seed++));
                 v.push_back(random_bytes(n, seed++));
             }
             return v;
         },
         flag_matrix(), true},
        // A few flags over more sizes and alphabets (2, 4, 13, 17 values).
        {"AlphabetsAndSizes",
         [] {
             std::vector<Bytes> v;
             uint32_t seed = 200;
             for (size_t n : {2, 3, 4, 5, 9, 16, 17, 20, 31, 32, 64, 200, 999, 1000, 4097})
                 for (int k : {2, 4, 13, 17}) v.push_back(random_bytes(n, seed++, k));
             return v;
         },
         {0x00, 0x01, 0x80, 0xC1, 0x40, striped(0xC1, 2), 0x20}},
        // Around the automatic-width threshold, where 32-way kernels see
        // real data (under the sanitizers above it only).
        {"FlagMatrixAcrossTheAutoWidthThreshold",
         [] {
             std::vector<Bytes> v;
             uint32_t seed = 7;
             for (size_t n : {49999, 50000}) {
                 if (kSanitized && n == 49999) continue;
                 v.push_back(markov_bytes(n, seed++));
                 v.push_back(runs_of(n, seed++, 6, 5));
             }
             return v;
         },
         flag_matrix(), true},
        // 32-way payloads just above the size rule, at every remainder
        // modulo 32 that changes how the last lanes are coded.
        {"WideSizesAroundLaneMultiples",
         [] {
             std::vector<Bytes> v;
             uint32_t seed = 300;
             for (size_t n : {1001, 1023, 1024, 1025, 1055, 1056, 1057, 1087, 2047, 2048, 2049}) {
                 v.push_back(markov_bytes(n, seed++));
                 v.push_back(runs_of(n, seed++, 5, 4));
             }
             return v;
         },
         {0x04, 0x05, 0x44, 0xC5}},
        {"LargeBuffers",
         [] {
             const size_t big = kSanitized ? 600000 : 3000000;
             uint32_t seed = 9;
             std::vector<Bytes> v;
             v.push_back(random_bytes(big, seed++));
             v.push_back(markov_bytes(big, seed++));
             v.push_back(runs_of(big, seed++, 4, 30));
             v.push_back(random_bytes(big, seed++, 3));
             v.push_back(Bytes(big, 0));
             return v;
         },
         {0x00, 0x01, 0x05, 0x04, 0xC5, 0xC1, 0x40, 0x80, striped(0x4D, 4), striped(0xC1, 3),
          0x01 | FLAG_AUTO_WIDE32}},
    };
}

// ---------------------------------------------------------------- kernel families

bool always() { return true; }
bool sse4() { return simdtest::have_sse4(); }
bool avx2() { return simdtest::have_avx2(); }

DecoderVariant kernel_variant(const char *name, bool (*available)(), kerneltest::Decoder dec) {
    return {name, available,
            [dec](const Bytes &s, size_t n) -> std::optional<Bytes> {
                Bytes out;
                if (!kerneltest::decode(dec, s, n, &out)) return std::nullopt;
                return out;
            },
            [dec](const Bytes &s, uint32_t len, uint8_t *out) {
                harness::GuardedBuffer in(s);
                return dec(in.data(), uint32_t(s.size()), out, len) != nullptr;
            }};
}

size_t o0_states_at(const Bytes &b) {
    tessaloom::O0Freqs m;
    return tessaloom::freq_read_o0(b.data(), b.data() + b.size(), &m);
}

size_t o1_states_at(const Bytes &b) {
    std::unique_ptr<tessaloom::O1Freqs> m(new tessaloom::O1Freqs);
    return tessaloom::freq_read_o1(b.data(), b.size(), m.get());
}

DecoderFamily kernel_family(const char *name, int order, int lanes, kerneltest::Encoder enc,
                            std::vector<DecoderVariant> variants) {
    return {name,
            [enc](const Bytes &in) { return kerneltest::encode(enc, in); },
            order ? size_t(lanes) : 1,
            lanes,
            order ? o1_states_at : o0_states_at,
            0,
            true,
            false,
            std::move(variants)};
}

std::vector<DecoderFamily> families() {
    return {
        kernel_family("4x16 o0 4-way", 0, 4, rans16_enc_o0_x4,
                      {kernel_variant("scalar", always, rans16_dec_o0_x4)}),
        kernel_family("4x16 o1 4-way", 1, 4, rans16_enc_o1_x4,
                      {kernel_variant("scalar", always, rans16_dec_o1_x4)}),
        kernel_family("4x16 o0 32-way", 0, 32, rans16_enc_o0_x32,
                      {kernel_variant("scalar", always, rans16_dec_o0_x32),
                       kernel_variant("sse4", sse4, rans16_dec_o0_sse4),
                       kernel_variant("avx2", avx2, rans16_dec_o0_avx2)}),
        kernel_family("4x16 o1 32-way", 1, 32, rans16_enc_o1_x32,
                      {kernel_variant("scalar", always, rans16_dec_o1_x32),
                       kernel_variant("sse4", sse4, rans16_dec_o1_sse4),
                       kernel_variant("avx2", avx2, rans16_dec_o1_avx2)}),
    };
}

}  // namespace

Codec rans16_codec() {
    Codec c;
    c.name = "rans16";
    c.round_trip = round_trip;
    c.round_trips = round_trips();
    // The flags a user is most likely to pick, striped with two and with
    // four columns; whole files, cut to 256 KiB under the sanitizers.
    c.corpus.params = {0x00, 0x01, 0x04, 0x05, 0x40, 0x41, 0x80, 0xC1, 0xC5};
    for (int n : {2, 4})
        for (int f : {0x09, 0x4D}) c.corpus.params.push_back(f | TESSALOOM_STRIPES(n));
    c.corpus.cut = kSanitized ? 256u << 10 : 0;
    // Every decoder checks its final states and its supply of coded bytes.
    for (int f : {0x00, 0x01, 0x04, 0x05, 0x45, 0xC5, 0x05 | FLAG_STRIPE | TESSALOOM_STRIPES(4)})
        c.rows.push_back({"rans16 " + hex(f), encode_with<rans16_compress>,
                          decode_with<rans16_uncompress>, f, true});
    c.families = families();
    return c;
}

}  // namespace testsupport
