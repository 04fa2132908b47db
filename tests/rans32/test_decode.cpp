// Early 32-way decoders against malformed and hostile streams: each is
// refused with null or decoded inside its buffers, and the scalar and AVX2
// decoders always agree (same refusals, same bytes).
#include <gtest/gtest.h>

#ifdef TESSALOOM_HAVE_RANS32

#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "rans32/rans32.h"
#include "rans32/rans32_kernels.h"
#include "harness/guarded.h"
#include "support/owned_bytes.h"
#include "support/stream_bytes.h"
#include "tessaloom/rans16.h"

using harness::GuardedBuffer;
using testsupport::owned_bytes;
using testsupport::put_u32;
using testsupport::put_freq;

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes s from guarded memory with one kernel variant into a buffer of
// `room` bytes (none: the decoder allocates).  Empty optional = refused.
std::optional<Bytes> decode(const Bytes &s, int order, bool avx2, std::optional<uint32_t> room = {}) {
    rans16_set_cpu(avx2 ? 0xFFFF : 0);
    GuardedBuffer g(s);
    std::optional<Bytes> result;
    if (room) {
        GuardedBuffer out(*room);
        uint32_t cap = *room;
        if (rans32_uncompress_into(g.data(), uint32_t(g.size()), out.data(), &cap, order))
            result = Bytes(out.data(), out.data() + cap);
    } else {
        result = owned_bytes([&](uint32_t *n) { return rans32_uncompress(g.data(), uint32_t(g.size()), n, order); });
    }
    rans16_set_cpu(0xFFFF);
    return result;
}

// Decodes with every variant, checks they agree, returns the scalar result.
std::optional<Bytes> decode_all(const Bytes &s, int order, std::optional<uint32_t> room = {}) {
    const std::optional<Bytes> scalar = decode(s, order, false, room);
    if (rans32::cpu_has_avx2()) {
        const std::optional<Bytes> avx2 = decode(s, order, true, room);
        EXPECT_EQ(avx2.has_value(), scalar.has_value()) << "AVX2 and scalar disagree on refusal";
        if (avx2 && scalar) {
            EXPECT_EQ(*avx2, *scalar) << "AVX2 and scalar decode differently";
        }
    }
    return scalar;
}

Bytes encode(const Bytes &in, int order) {
    return owned_bytes([&](uint32_t *n) { return rans32_compress(in.data(), uint32_t(in.size()), n, order); })
        .value_or(Bytes{});
}

// n, a table, 32 lanes at 0x8000 and `words` zero bytes.
Bytes make_stream(uint32_t n, const Bytes &table, size_t words) {
    Bytes s;
    put_u32(&s, n);
    for (uint8_t b : table) s.push_back(b);
    for (int k = 0; k < 32; k++) put_u32(&s, 0x8000);
    for (size_t i = 0; i < words; i++) s.push_back(0);
    return s;
}

Bytes random_text(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b) x = uint8_t("  eeetaoinshrdlu,.\n"[rng() % 19]);
    return b;
}

}  // namespace

// Totals above the scale are refused: 4096 for order 0, 512 per context for
// order 1; the scale itself is accepted.  The streams code nothing (n = 0,
// lanes at 0x8000), so the table alone decides.
TEST(Rans32Decode, TableTotalsAboveTheScale) {
    for (uint32_t total : {4095u, 4096u, 4097u}) {
        Bytes t = {'a'};
        put_freq(&t, 3000);
        t.push_back('c');  // not 'b': a value after its predecessor takes a run byte
        put_freq(&t, total - 3000);
        t.push_back(0);
        EXPECT_EQ(decode_all(make_stream(0, t, 256), 0).has_value(), total <= 4096) << total;
    }
    for (uint32_t total : {511u, 512u, 513u}) {
        Bytes t = {0, 'a'};
        put_freq(&t, 300);
        t.push_back('c');  // not 'b': a value after its predecessor takes a run byte
        put_freq(&t, total - 300);
        t.push_back(0);
        t.push_back(0);
        EXPECT_EQ(decode_all(make_stream(0, t, 256), 1).has_value(), total <= 512) << total;
    }
    // Two listings of one context are two tables, each within the scale.
    // (Context 5 twice: a 0 after the first context would end the list.)
    const Bytes twice = {5, 'a', 0x82, 0x00, 0, 5, 'a', 0x82, 0x00, 0, 0};
    EXPECT_TRUE(decode_all(make_stream(0, twice, 256), 1).has_value());
}

// Runs past 255, of symbols (both orders) or of contexts (streams coding
// nothing, as above).
TEST(Rans32Decode, RunsPast255) {
    for (int run : {4, 5}) {
        const bool ok = run == 4;
        const Bytes t0 = {250, 0x8F, 0xFA, 251, uint8_t(run), 1, 1, 1, 1, 1, 0};
        EXPECT_EQ(decode_all(make_stream(0, t0, 128), 0).has_value(), ok);
        const Bytes t1 = {0, 250, 0x81, 0xFB, 251, uint8_t(run), 1, 1, 1, 1, 1, 0, 0};
        EXPECT_EQ(decode_all(make_stream(0, t1, 128), 1).has_value(), ok);
        // Contexts 253, 254 (with a run), 255: a context run of 2 passes 255.
        Bytes c = {253, 'a', 0x82, 0x00, 0, 254, uint8_t(run - 4 + 1), 'a', 0x82, 0x00, 0,
                   'a', 0x82, 0x00, 0};
        if (!ok)
            for (int b : {int('a'), 0x82, 0x00, 0}) c.push_back(uint8_t(b));
        c.push_back(0);
        EXPECT_EQ(decode_all(make_stream(0, c, 128), 1).has_value(), ok);
    }
}

// Tables that run past the input, lane states past the input, a stream too
// short to hold the raw length, and too few words: every cut of a valid
// stream is refused or decoded inside its buffers, identically by both
// variants; cuts inside the table or the lanes are always refused.
TEST(Rans32Decode, EveryTruncation) {
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        const Bytes in = random_text(3000, 7);
        const Bytes s = encode(in, order);
        ASSERT_EQ(*decode_all(s, order), in);
        size_t refused = 0;
        for (size_t len = 0; len < s.size(); len++) {
            const Bytes cut(s.begin(), s.begin() + long(len));
            if (!decode_all(cut, order)) refused++;
        }
        // Each word is needed: only the full stream decodes.
        EXPECT_EQ(refused, s.size());
    }
}

// Lanes that keep asking for words past the end of a short stream.
TEST(Rans32Decode, TooFewWords) {
    // Order 0, one symbol with frequency 1 of 4096 and lanes at 0x8000: every
    // step takes a word, so n = 64 needs 64 words; 63 are refused where they
    // run out.  With all 64 the lanes end elsewhere than 0x8000 (no encoder
    // writes such a block): refused by the final check.
    const Bytes t = {'z', 1, 0};
    EXPECT_FALSE(decode_all(make_stream(64, t, 128), 0).has_value());
    EXPECT_FALSE(decode_all(make_stream(64, t, 126), 0).has_value());
    // Order 1, symbol 'z' at 1 of 512 in context 0; context 'z' unlisted.
    const Bytes t1 = {0, 'z', 1, 0, 0};
    EXPECT_FALSE(decode_all(make_stream(64, t1, 128), 1).has_value());
    EXPECT_FALSE(decode_all(make_stream(64, t1, 126), 1).has_value());
    // Lane states past the end: the table ends, 127 bytes follow.
    Bytes s = make_stream(8, t, 0);
    s.pop_back();
    EXPECT_FALSE(decode_all(s, 0).has_value());
    EXPECT_FALSE(decode_all(Bytes({1, 0, 0}), 0).has_value());  // no room for n
}

// A raw length above the caller's capacity is refused before decoding.
TEST(Rans32Decode, RawLengthAboveCapacity) {
    const Bytes in = random_text(500, 8);
    for (int order : {0, 1}) {
        const Bytes s = encode(in, order);
        EXPECT_FALSE(decode_all(s, order, 499u).has_value());
        EXPECT_EQ(decode_all(s, order, 500u), in);
    }
}

// Random damage: flipped bytes anywhere but in the raw length (kept so
// results stay small); decoders either refuse or decode inside their
// buffers, the output in a guarded buffer of exactly the raw length.
TEST(Rans32Decode, DamagedStreamsStayInBounds) {
    std::mt19937 rng(21);
    const std::vector<Bytes> inputs = {random_text(4000, 1), Bytes(2000, 'x'), random_text(100, 2)};
    for (const Bytes &in : inputs) {
        for (int order : {0, 1}) {
            const Bytes good = encode(in, order);
            for (int trial = 0; trial < 200; trial++) {
                Bytes s = good;
                const int flips = 1 + int(rng() % 4);
                for (int f = 0; f < flips; f++) s[4 + rng() % (s.size() - 4)] = uint8_t(rng());
                if (rng() % 4 == 0) s.resize(4 + rng() % (s.size() - 4));
                decode_all(s, order, uint32_t(in.size()));
            }
        }
    }
}

#endif  // TESSALOOM_HAVE_RANS32
