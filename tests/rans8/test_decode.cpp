// 4x8 decoders against malformed and hostile streams.  Every stream sits
// against a guard page, so a read past its end faults at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "harness/guarded.h"
#include "support/owned_bytes.h"
#include "support/stream_bytes.h"
#include "support/test_data.h"
#include "tessaloom/rans8.h"

using harness::GuardedBuffer;
using testsupport::owned_bytes;
using testsupport::put_u32;
using testsupport::put_freq;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends bytes one by one (vector::insert trips a false array-bounds
// warning of g++ 12 at -O3).
void append(Bytes *b, const Bytes &more) {
    for (uint8_t x : more) b->push_back(x);
}

// A hand-made stream: header with a matching compressed length, the given
// table bytes, four states and the coded bytes.
Bytes make_stream(int order, uint32_t raw, const Bytes &table, const uint32_t R[4],
                  const Bytes &coded) {
    Bytes s = {uint8_t(order)};
    put_u32(&s, uint32_t(table.size() + 16 + coded.size()));
    put_u32(&s, raw);
    append(&s, table);
    for (int k = 0; k < 4; k++) put_u32(&s, R[k]);
    append(&s, coded);
    return s;
}

const uint32_t kLowStates[4] = {0x800000, 0x800000, 0x800000, 0x800000};

// Decodes from guarded memory; returns whether a result came back (and its
// length through *n).
bool decodes(const Bytes &s, uint32_t *n = nullptr) {
    GuardedBuffer g(s);
    const auto out = owned_bytes([&](uint32_t *len) { return rans8_uncompress(g.data(), uint32_t(g.size()), len); });
    if (out && n) *n = uint32_t(out->size());
    return out.has_value();
}

Bytes encode(const Bytes &in, int order) {
    return owned_bytes([&](uint32_t *n) { return rans8_compress(in.data(), uint32_t(in.size()), n, order); })
        .value_or(Bytes{});
}

Bytes two_symbol_table(uint32_t fa, uint32_t fc) {
    Bytes t = {'a'};
    put_freq(&t, fa);
    t.push_back('c');
    put_freq(&t, fc);
    t.push_back(0);
    return t;
}

}  // namespace

// The totals a reader accepts are 4095 and 4096, in either order's tables.
// The hand-made streams here code nothing (raw length 0, states at L, which
// is what the final check asks), so the table alone decides.
TEST(Rans8Decode, TableTotals) {
    const Bytes coded(64, 0x5A);
    for (uint32_t total : {4094u, 4095u, 4096u, 4097u}) {
        SCOPED_TRACE(total);
        const bool ok = total == 4095 || total == 4096;
        const Bytes t0 = two_symbol_table(1000, total - 1000);
        EXPECT_EQ(decodes(make_stream(0, 0, t0, kLowStates, coded)), ok);
        // Order 1: context 0 holding the same table, then the list end.
        Bytes t1 = {0x00};
        append(&t1, t0);
        t1.push_back(0);
        EXPECT_EQ(decodes(make_stream(1, 0, t1, kLowStates, coded)), ok);
    }
}

// The order-0 reader gives a frequency of 0 no slots; the order-1 reader
// reads it as 4096.
TEST(Rans8Decode, ZeroFrequencyMeansNothingOrEverything) {
    // Order 0: 'a' 0, 'c' 4095 is a complete table.  One byte 'c' coded from
    // L = 0x800000 (f = 4095, c = 0) gives 2048 * 4096 + 2048: lane 0 holds
    // 0x800800 and reads 'c' from it, and one more step brings it back to L.
    const Bytes t0 = {'a', 0x00, 'c', 0x8F, 0xFF, 0x00};
    const uint32_t R0[4] = {0x800800, 0x800000, 0x800000, 0x800000};
    GuardedBuffer g0(make_stream(0, 1, t0, R0, {}));
    uint32_t n = 0;
    uint8_t *p = rans8_uncompress(g0.data(), uint32_t(g0.size()), &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + n), Bytes(1, 'c'));
    std::free(p);
    // Order 1: context 0 with 'q' at 0 (4096) is complete, and its steps leave
    // a state as it is: four lanes at L decode one 'q' each and end at L.
    // 'q' received a row of its own when it appeared as a symbol, an empty
    // one: a second step per lane (eight bytes) leaves context 0, zeroes the
    // states and is refused for want of bytes.
    const Bytes t1 = {0x00, 'q', 0x00, 0x00, 0x00};
    GuardedBuffer g1(make_stream(1, 4, t1, kLowStates, {}));
    p = rans8_uncompress(g1.data(), uint32_t(g1.size()), &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + n), Bytes(4, 'q'));
    std::free(p);
    EXPECT_FALSE(decodes(make_stream(1, 8, t1, kLowStates, {})));
}

TEST(Rans8Decode, HeaderChecks) {
    const Bytes good0 = encode(Bytes(100, 'k'), 0);
    const Bytes good1 = encode(Bytes(100, 'k'), 1);
    ASSERT_TRUE(decodes(good0));
    ASSERT_TRUE(decodes(good1));
    // Too short for the decoder of the stream's order: 25 bytes for order 0,
    // 26 for order 1; rans8_uncompress refuses 8 bytes or fewer outright.
    for (size_t len : {0, 1, 8, 9, 25}) {
        Bytes s(good0.begin(), good0.begin() + std::min(len, good0.size()));
        s.resize(len, 0);
        if (len > 4) s[1] = uint8_t(len - 9);
        EXPECT_FALSE(decodes(s)) << len;
    }
    Bytes s26(26, 0);
    s26[0] = 1;
    s26[1] = 17;
    EXPECT_FALSE(decodes(s26));
    // The compressed length must equal in_size - 9, so trailing bytes are
    // refused as well as a wrong field.
    for (const Bytes *g : {&good0, &good1}) {
        Bytes longer = *g;
        longer.push_back(0);
        EXPECT_FALSE(decodes(longer));
        Bytes wrong = *g;
        wrong[1] ^= 1;
        EXPECT_FALSE(decodes(wrong));
        Bytes order = *g;
        order[0] = 2;
        EXPECT_FALSE(decodes(order));
        Bytes huge = *g;
        huge[5] = huge[6] = huge[7] = 0xFF;
        huge[8] = 0x7F;  // raw length 0x7FFFFFFF
        EXPECT_FALSE(decodes(huge));
    }
}

// Every state must be above 0x7FFFFF.
TEST(Rans8Decode, StatesBelowTheBoundAreRefused) {
    const Bytes table = {'a', 0x8F, 0xFF, 0x00};
    const Bytes coded(32, 0);
    for (int k = 0; k < 4; k++) {
        for (uint32_t v : {0x7FFFFFu, 0x800000u}) {
            uint32_t R[4] = {0x800000, 0x800000, 0x800000, 0x800000};
            R[k] = v;
            EXPECT_EQ(decodes(make_stream(0, 0, table, R, coded)), v == 0x800000) << k;
            Bytes t1 = {0x00, 'a', 0x8F, 0xFF, 0x00, 0x00};
            EXPECT_EQ(decodes(make_stream(1, 0, t1, R, coded)), v == 0x800000) << k;
        }
    }
}

// A table whose bytes reach into the last 16 bytes, or a run past 255.
TEST(Rans8Decode, TableBoundsAndRuns) {
    // Symbol 250, then 251 with a run of 4 (to 255): fine; a run of 5 passes
    // 255.  Frequencies 4090 + 1 * 5 = 4095.
    for (int run : {4, 5}) {
        Bytes t = {250, 0x8F, 0xFA, 251, uint8_t(run), 1, 1, 1, 1, 1, 0};
        EXPECT_EQ(decodes(make_stream(0, 0, t, kLowStates, {})), run == 4);
        Bytes t1 = {0x00};
        append(&t1, t);
        t1.push_back(0);
        EXPECT_EQ(decodes(make_stream(1, 0, t1, kLowStates, {})), run == 4);
        // A context run past 255: contexts 254, 255 (run 0 is fine), then
        // 255 announcing one more.
        Bytes c1 = {0x00, 'a', 0x8F, 0xFF, 0x00, 254, 'a', 0x8F, 0xFF, 0x00,
                    255,  uint8_t(run - 4), 'a', 0x8F, 0xFF, 0x00};
        if (run == 5) append(&c1, {'a', 0x8F, 0xFF, 0x00});
        c1.push_back(0);
        EXPECT_EQ(decodes(make_stream(1, 0, c1, kLowStates, {})), run == 4);
    }
    // A table that does not end before the states.
    const Bytes good = encode(Bytes(50, 'z'), 0);
    for (size_t cut = 1; cut <= 4; cut++) {
        Bytes s(good.begin(), good.begin() + 9 + 4 + 16 - cut);  // drop state bytes
        s[1] = uint8_t(s.size() - 9);
        EXPECT_FALSE(decodes(s)) << cut;
    }
}

// Coded bytes that run out early: refused (the first state that cannot be
// refilled stops the decoder), never a read past the input.
TEST(Rans8Decode, StreamsAskingForMoreBytesThanTheyHold) {
    const Bytes in = testsupport::random_bytes(20000, 11, 6);
    for (int order : {0, 1}) {
        const Bytes full = encode(in, order);
        for (size_t keep : {size_t(0), size_t(1), size_t(7), full.size() / 2, full.size() - 1}) {
            Bytes s(full.begin(), full.end());
            // Cut coded bytes only: the tables of six symbols end well before.
            const size_t min_len = 300;
            s.resize(std::max(min_len, std::min(keep + min_len, full.size() - 1)));
            const uint32_t clen = uint32_t(s.size() - 9);
            for (int i = 0; i < 4; i++) s[1 + i] = uint8_t(clen >> (8 * i));
            EXPECT_FALSE(decodes(s)) << keep;
        }
    }
}

// Random damage and every truncation of a few streams: the decoders may
// refuse or produce garbage, but never touch memory outside their buffers
// (the guard page and the sanitizers check that).  The raw length field is
// left intact so results stay small.
TEST(Rans8Decode, DamagedStreamsStayInBounds) {
    std::mt19937 rng(12);
    std::vector<Bytes> inputs;
    inputs.push_back(Bytes(300, 'r'));
    inputs.push_back(testsupport::random_bytes(3000, 12, 4));  // four symbols
    inputs.push_back(testsupport::random_bytes(5000, 13));
    for (const Bytes &in : inputs) {
        for (int order : {0, 1}) {
            const Bytes good = encode(in, order);
            for (size_t len = 0; len < good.size(); len += 1 + len / 16) {
                Bytes s(good.begin(), good.begin() + len);
                if (len >= 5) {
                    const uint32_t clen = uint32_t(len - 9);
                    for (int i = 0; i < 4; i++) s[1 + i] = uint8_t(clen >> (8 * i));
                }
                decodes(s);
            }
            for (int trial = 0; trial < 300; trial++) {
                Bytes s = good;
                const int flips = 1 + int(rng() % 4);
                for (int f = 0; f < flips; f++) {
                    size_t at = 9 + rng() % (s.size() - 9);
                    s[at] = uint8_t(rng());
                }
                uint32_t n = 0;
                if (decodes(s, &n)) {
                    EXPECT_EQ(n, in.size());
                }
            }
        }
    }
}
