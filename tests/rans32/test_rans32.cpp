// Early 32-way codec: stream layout, bounds, buffers and round trips, with
// the AVX2 kernels proven byte-identical to the scalar reference.
#include <gtest/gtest.h>

#ifdef TESSALOOM_HAVE_RANS32

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "rans32/rans32.h"
#include "rans32/rans32_kernels.h"
#include "rans32/rans32_model.h"
#include "rans8/table8.h"
#include "support/codec_table.h"
#include "harness/guarded.h"
#include "support/owned_bytes.h"
#include "support/rans32_variants.h"
#include "support/stream_bytes.h"
#include "support/test_data.h"
#include "tessaloom/rans16.h"

using harness::GuardedBuffer;
using testsupport::owned_bytes;
using testsupport::u32_at;
using testsupport::random_bytes;

namespace {

using Bytes = std::vector<uint8_t>;

using rans32test::Kernels;
using rans32test::variants;

Bytes compress(const Bytes &in, int order) {
    auto s = owned_bytes([&](uint32_t *n) { return rans32_compress(in.data(), uint32_t(in.size()), n, order); });
    EXPECT_TRUE(s.has_value());
    return s.value_or(Bytes{});
}

bool decompress(const Bytes &s, int order, Bytes *out) {
    GuardedBuffer g(s);
    auto back = owned_bytes([&](uint32_t *n) { return rans32_uncompress(g.data(), uint32_t(g.size()), n, order); });
    if (back) *out = *back;
    return back.has_value();
}

// Position after the table that starts at offset 4 (order 0: one symbol
// table; order 1: the context list).
size_t table_end(const Bytes &s, int order) {
    tessaloom::Table8Cursor cur = {s.data() + 4, s.data() + s.size()};
    auto symbols = [&] {
        tessaloom::Table8List list;
        while (tessaloom::table8_next(&cur, &list) >= 0) tessaloom::table8_get_freq(&cur);
    };
    if (order == 0) {
        symbols();
    } else {
        tessaloom::Table8List contexts;
        while (tessaloom::table8_next(&cur, &contexts) >= 0) symbols();
    }
    return size_t(cur.p - s.data());
}

// The codec table's round trip: every kernel variant encodes the same
// bytes, and the stream decodes with every variant.
void expect_round_trip(const Bytes &in, int order) { testsupport::codec("rans32").round_trip(in, order); }

}  // namespace

TEST(Rans32Bound, ValuesAndOverflow) {
    EXPECT_EQ(rans32_compress_bound(1060611, 0), 1114800u);
    EXPECT_EQ(rans32_compress_bound(1060611, 1), 1312176u);
    EXPECT_EQ(rans32_compress_bound(1060611, 7), 1312176u);
    EXPECT_EQ(rans32_compress_bound(0, 0), 128u + 1031u);
    EXPECT_EQ(rans32_compress_bound(20, 0), 21u + 128u + 1031u);  // 1.05 * 20 = 21 exactly
    // Bounds past 32 bits are reported as 0 and such inputs are refused.
    EXPECT_EQ(rans32_compress_bound(0xFFFFFFFFu, 0), 0u);
    uint8_t byte = 0;
    uint32_t cap = 0;
    EXPECT_EQ(rans32_compress(&byte, 0xFFFFFFFFu, &cap, 0), nullptr);
}

// A capacity one byte below the bound fails, even though the stream would
// have fitted, and leaves *out_size alone; the bound itself succeeds.
TEST(Rans32Buffers, CapacityMustReachTheBound) {
    const Bytes in(1000, 'c');
    for (int order : {0, 1}) {
        const uint32_t bound = rans32_compress_bound(uint32_t(in.size()), order);
        Bytes out(bound);
        uint32_t cap = bound - 1;
        EXPECT_EQ(rans32_compress_into(in.data(), uint32_t(in.size()), out.data(), &cap, order), nullptr);
        EXPECT_EQ(cap, bound - 1);
        cap = bound;
        ASSERT_EQ(rans32_compress_into(in.data(), uint32_t(in.size()), out.data(), &cap, order),
                  out.data());
        EXPECT_LT(cap, 300u);
        out.resize(cap);
        EXPECT_EQ(out, compress(in, order));
        // Decoding into a caller's buffer: the raw length must fit.
        Bytes raw(in.size());
        uint32_t rcap = uint32_t(in.size()) - 1;
        EXPECT_EQ(rans32_uncompress_into(out.data(), cap, raw.data(), &rcap, order), nullptr);
        rcap = uint32_t(in.size());
        ASSERT_EQ(rans32_uncompress_into(out.data(), cap, raw.data(), &rcap, order), raw.data());
        EXPECT_EQ(rcap, in.size());
        EXPECT_EQ(raw, in);
    }
}

// n < 32: only the tail; lanes n..31 stay at 0x8000 and no word is written.
TEST(Rans32Stream, Order0ShortInputsWriteNoWords) {
    for (size_t n : {1, 2, 17, 31}) {
        SCOPED_TRACE(n);
        const Bytes in = random_bytes(n, unsigned(n), 5);
        const Bytes s = compress(in, 0);
        const size_t t = table_end(s, 0);
        ASSERT_EQ(s.size(), t + 128);
        for (size_t k = n; k < 32; k++) EXPECT_EQ(u32_at(s, t + 4 * k), 0x8000u) << k;
        expect_round_trip(in, 0);
    }
}

TEST(Rans32Stream, OneRepeatedByte) {
    const Bytes in(5000, 0x33);
    const Bytes s0 = compress(in, 0);
    EXPECT_EQ(Bytes(s0.begin() + 4, s0.begin() + 8), Bytes({0x33, 0x8F, 0xFF, 0x00}));
    // Order 1: contexts 0 (the share starts) and 0x33, each with the single
    // symbol at 512 (0x82 0x00).
    const Bytes s1 = compress(in, 1);
    const Bytes t1 = {0x00, 0x33, 0x82, 0x00, 0x00, 0x33, 0x33, 0x82, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(s1.begin() + 4, s1.begin() + 15), t1);
    expect_round_trip(in, 0);
    expect_round_trip(in, 1);
}

// An empty input gets a stream that decodes to nothing: symbol 0 at full
// scale (order 1: in context 0), the 32 fresh lanes, no words.
TEST(Rans32Stream, EmptyInput) {
    for (int order : {0, 1}) {
        const auto made = owned_bytes([&](uint32_t *n) { return rans32_compress(nullptr, 0, n, order); });
        ASSERT_TRUE(made.has_value());
        const Bytes &s = *made;
        const Bytes table = order ? Bytes({0, 0, 0x82, 0, 0, 0}) : Bytes({0, 0x8F, 0xFF, 0});
        ASSERT_EQ(s.size(), 4 + table.size() + 128);
        EXPECT_EQ(u32_at(s, 0), 0u);
        EXPECT_EQ(Bytes(s.begin() + 4, s.begin() + 4 + long(table.size())), table);
        Bytes back = {9};
        ASSERT_TRUE(decompress(s, order, &back));
        EXPECT_TRUE(back.empty());
    }
}

// Order 1 with n < 32: lane 31 codes everything, the other lanes are flushed
// fresh.  With 32 <= n < 64, lanes 0..30 code one byte each in context 0.
TEST(Rans32Stream, Order1LaneShares) {
    for (size_t n = 1; n < 64; n++) {
        SCOPED_TRACE(n);
        const Bytes in = random_bytes(n, unsigned(100 + n), 7);
        const Bytes s = compress(in, 1);
        const size_t t = table_end(s, 1);
        for (int k = 0; k < 31; k++) {
            const uint32_t lane = u32_at(s, t + 4 * k);
            if (n < 32)
                EXPECT_EQ(lane, 0x8000u) << k;
            else
                EXPECT_NE(lane, 0x8000u) << k;
        }
        expect_round_trip(in, 1);
    }
}

// A context-table frequency byte 0 stands for 512.  Context 0 holds 'q' at
// 512, which leaves a state unchanged; context 'q' is not listed, so its
// empty row decodes to 0 and zeroes the state.  n = 32: every lane gives one
// 'q' and ends at 0x8000, where it started.  n = 40: lane 31 goes on through
// the empty row, taking one word per step, and does not end at 0x8000.
TEST(Rans32Stream, Order1FrequencyZeroIsFullScale) {
    Bytes s = {32, 0, 0, 0, 0x00, 'q', 0x00, 0x00, 0x00};
    for (int k = 0; k < 128; k++) s.push_back(k % 4 == 1 ? 0x80 : 0x00);  // lanes at 0x8000
    for (int k = 0; k < 16; k++) s.push_back(0x11);
    for (bool avx2 : variants()) {
        Kernels k(avx2);
        Bytes out;
        ASSERT_TRUE(decompress(s, 1, &out));
        EXPECT_EQ(out, Bytes(32, 'q'));
        Bytes longer = s;
        longer[0] = 40;
        EXPECT_FALSE(decompress(longer, 1, &out));
    }
}

// The round trips over generated buffers and the corpus are the codec
// table's (common/test_round_trips.cpp, support/codecs/rans32.cpp).

// The encoders stop (null) rather than write below their buffer when the
// words would reach the table.  The bound of order 1 is not a true worst
// case: with 9-bit probabilities an input made of 255 values of frequency 1
// in every context costs nearly 9 bits a byte, and from about 24 MB such an
// input overflows 1.05 n + 198407.  Here the kernels get a small window, and
// every variant refuses at the same point or writes the same bytes.
TEST(Rans32Encoder, StopsWhenTheWordsWouldReachTheTable) {
    const Bytes in = random_bytes(20000, 9, 16);  // small tables, about 10000 words
    static tessaloom::SymbolCoder c1[256][256];
    static uint32_t F[256][256];
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        std::vector<uint8_t> buf(4 + 6000 + 128 + 30000);
        tessaloom::SymbolCoder c0[256];
        std::memset(F, 0, sizeof F);
        uint8_t *table_end = order ? rans32::build_o1(in.data(), uint32_t(in.size()), buf.data() + 4, F, c1)
                                   : rans32::build_o0(in.data(), uint32_t(in.size()), buf.data() + 4, c0);
        ASSERT_LT(table_end - buf.data(), 4 + 6000);
        Bytes needed;  // the coded part with ample room
        for (size_t room : {size_t(30000), size_t(9000), size_t(200), size_t(0)}) {
            SCOPED_TRACE(room);
            Bytes first;
            bool first_null = false;
            for (bool avx2 : variants()) {
                Kernels k(avx2);
                std::vector<uint8_t> copy = buf;
                uint8_t *floor = copy.data() + (table_end - buf.data());
                uint8_t *high = floor + 128 + room;
                uint8_t *low = order ? rans32::encoder_kernels().enc_o1(in.data(), uint32_t(in.size()), c1, floor, high)
                                     : rans32::encoder_kernels().enc_o0(in.data(), uint32_t(in.size()), c0, floor, high);
                // Nothing below the table end was touched.
                EXPECT_TRUE(std::equal(buf.data(), table_end, copy.data()));
                const Bytes got = low ? Bytes(low, high) : Bytes();
                if (avx2) {
                    EXPECT_EQ(!low, first_null);
                    EXPECT_EQ(got, first);
                } else {
                    first = got;
                    first_null = !low;
                }
                if (low) {
                    EXPECT_GE(low, floor);
                }
            }
            if (room == 0) {
                EXPECT_TRUE(first_null);
            }
            if (room == 30000) {
                ASSERT_FALSE(first_null);
                needed = first;
                ASSERT_GT(needed.size(), 128 + 9000u) << "the window of 9000 must be too small";
            } else if (first_null) {
                // Refused only when the words come within a round (64 bytes)
                // of the room.
                EXPECT_GT(needed.size() - 128 + 64, room);
            } else {
                EXPECT_EQ(first, needed);
            }
        }
    }
}

// The kernel selection as data, in the 4x16 codec's scheme: the variant of
// the encoders and of the decoders from the processor mask and features.
TEST(Rans32Select, VariantTable) {
    using rans32::Variant;
    tessaloom::CpuFeatures all;
    all.ssse3 = all.sse41 = all.popcnt = all.avx2 = true;
    tessaloom::CpuFeatures sse4_only = all, no_popcnt = all;
    sse4_only.avx2 = false;
    no_popcnt.popcnt = false;
    struct Case {
        int mask;
        tessaloom::CpuFeatures cpu;
        Variant enc, dec;
    };
    const Case cases[] = {
        {0xFFFF, all, Variant::avx2, Variant::avx2},
        {0, all, Variant::scalar, Variant::scalar},
        {CPU_ENC_AVX2, all, Variant::avx2, Variant::scalar},
        {CPU_DEC_AVX2, all, Variant::scalar, Variant::avx2},
        {CPU_DEC_SSE4, all, Variant::scalar, Variant::scalar},  // no SSE4.1 kernels here
        {0xFFFF & ~(CPU_ENC_AVX2 | CPU_DEC_AVX2), all, Variant::scalar, Variant::scalar},
        {0xFFFF, sse4_only, Variant::scalar, Variant::scalar},
        {0xFFFF, no_popcnt, Variant::scalar, Variant::scalar},
        {0xFFFF, tessaloom::CpuFeatures{}, Variant::scalar, Variant::scalar},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rans32::encoder_variant(c.mask, c.cpu), c.enc) << std::hex << c.mask;
        EXPECT_EQ(rans32::decoder_variant(c.mask, c.cpu), c.dec) << std::hex << c.mask;
    }
}

// The kernels each variant names, and what the entry points run on this
// processor under each mask: the table's row for its features.
TEST(Rans32Select, ThisProcessorUnderEachMask) {
    struct MaskGuard {
        ~MaskGuard() { rans16_set_cpu(0xFFFF); }
    } guard;
    EXPECT_EQ(&rans32::kernels_of(rans32::Variant::scalar), &rans32::kScalarKernels);
#ifdef TESSALOOM_X86
    EXPECT_EQ(&rans32::kernels_of(rans32::Variant::avx2), &rans32::kAvx2Kernels);
#else
    EXPECT_EQ(&rans32::kernels_of(rans32::Variant::avx2), &rans32::kScalarKernels);
#endif
    const tessaloom::CpuFeatures f = tessaloom::cpu_features_query();
    EXPECT_EQ(rans32::cpu_has_avx2(), tessaloom::cpu_avx2_capable(f));
    for (int mask : {0, int(CPU_ENC_AVX2), int(CPU_DEC_AVX2), int(CPU_DEC_SSE4), 0xFFFF}) {
        SCOPED_TRACE(mask);
        rans16_set_cpu(mask);
        EXPECT_EQ(&rans32::encoder_kernels(), &rans32::kernels_of(rans32::encoder_variant(mask, f)));
        EXPECT_EQ(&rans32::decoder_kernels(), &rans32::kernels_of(rans32::decoder_variant(mask, f)));
    }
}

#endif  // TESSALOOM_HAVE_RANS32
