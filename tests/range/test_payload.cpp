// Payload coders: exact payloads against a reference built from the coder
// and model primitives, run encodings, clamping, and decoders that keep to
// their buffers on any payload.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "range/adaptive_model.h"
#include "range/container.h"
#include "range/payload.h"
#include "range/range_coder.h"
#include "harness/guarded.h"

using namespace tessaloom;
using Bytes = std::vector<uint8_t>;

namespace {

struct Coder {
    const char *name;
    uint32_t (*enc)(const uint8_t *, uint32_t, uint8_t *, uint32_t);
    uint8_t *(*dec)(const uint8_t *, uint32_t, uint8_t *, uint32_t);
    bool rle;
};
const Coder kCoders[] = {
    {"o0", range_encode_o0, range_decode_o0, false},
    {"o1", range_encode_o1, range_decode_o1, false},
    {"o0_rle", range_encode_o0_rle, range_decode_o0_rle, true},
    {"o1_rle", range_encode_o1_rle, range_decode_o1_rle, true},
};

Bytes encode(const Coder &c, const Bytes &data) {
    Bytes out(data.size() * 2 + 1024);
    const uint32_t n = c.enc(data.data(), uint32_t(data.size()), out.data(), uint32_t(out.size()));
    EXPECT_GE(n, 6u);
    out.resize(n);
    return out;
}

// Decodes from a guarded copy of the payload into a guarded output.
Bytes decode(const Coder &c, const Bytes &payload, uint32_t n) {
    harness::GuardedBuffer in(payload);
    harness::GuardedBuffer out(n);
    EXPECT_EQ(c.dec(in.data(), uint32_t(in.size()), out.data(), n), out.data());
    return Bytes(out.data(), out.data() + n);
}

TEST(RangePayload, EmptyDataGiveTheSixBytePayload) {
    for (const Coder &c : kCoders) {
        EXPECT_EQ(encode(c, {}), (Bytes{1, 0, 0, 0, 0, 0})) << c.name;
        EXPECT_TRUE(decode(c, {1, 0, 0, 0, 0, 0}, 0).empty());
    }
}

TEST(RangePayload, AllByteValuesStoreZeroAsTheAlphabetByte) {
    Bytes data;
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; i++) data.push_back(uint8_t(i < 256 ? 255 - i : rng()));
    for (const Coder &c : kCoders) {
        const Bytes p = encode(c, data);
        EXPECT_EQ(p[0], 0) << c.name;
        EXPECT_EQ(decode(c, p, uint32_t(data.size())), data) << c.name;
    }
    Bytes low(100, 0x41);
    low[50] = 0x7E;
    EXPECT_EQ(encode(kCoders[0], low)[0], 0x7F);
}

// The run-length coder against the run symbols written by hand: a literal c
// followed by r repeats is c, then floor(r / 3) threes and r mod 3, in the
// run contexts c, 256, 257, 257, ...
TEST(RangePayload, RunEncodingsUseTheirContextsAndSymbols) {
    struct Case {
        uint32_t r;
        std::vector<uint32_t> syms;
    } cases[] = {
        {0, {0}}, {1, {1}}, {2, {2}}, {3, {3, 0}}, {4, {3, 1}}, {6, {3, 3, 0}}, {7, {3, 3, 1}},
        {10, {3, 3, 3, 1}},
    };
    const uint8_t c = 0x35;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.r);
        Bytes data(1 + k.r, c);
        data.push_back(0x02);  // a second literal, then run 0 in context 2

        Bytes want(64);
        want[0] = 0x36;
        AdaptiveModel<256> lit;
        model_init(&lit, 0x36);
        std::vector<AdaptiveModel<258>> run(258);
        for (auto &m : run) model_init(&m, 4);
        RangeEncoder enc;
        rc_enc_start(&enc, want.data() + 1, want.data() + want.size());
        model_encode(&lit, &enc, c);
        uint32_t ctx = c;
        for (uint32_t s : k.syms) {
            model_encode(&run[ctx], &enc, s);
            ctx = ctx == c ? 256 : 257;
        }
        model_encode(&lit, &enc, 2);
        model_encode(&run[2], &enc, 0);
        want.resize(1 + rc_enc_finish(&enc));

        EXPECT_EQ(encode(kCoders[2], data), want);
        EXPECT_EQ(decode(kCoders[2], want, uint32_t(data.size())), data);
    }
}

// Order 1: the first byte in context 0, the same context as after a 0x00;
// in the run-length variant the context is the previous literal.
TEST(RangePayload, OrderOneContextsFollowThePrecedingByte) {
    const Bytes data = {0x03, 0x00, 0x03, 0x03, 0x03, 0x01, 0x00, 0x02};
    for (bool rle : {false, true}) {
        SCOPED_TRACE(rle);
        Bytes want(64);
        want[0] = 4;
        std::vector<AdaptiveModel<256>> lit(256);
        for (auto &m : lit) model_init(&m, 4);
        std::vector<AdaptiveModel<258>> run(258);
        for (auto &m : run) model_init(&m, 4);
        RangeEncoder enc;
        rc_enc_start(&enc, want.data() + 1, want.data() + want.size());
        uint32_t prev = 0;
        for (size_t i = 0; i < data.size();) {
            model_encode(&lit[prev], &enc, data[i]);
            prev = data[i];
            if (!rle) {
                i++;
                continue;
            }
            uint32_t r = 0;
            while (i + 1 + r < data.size() && data[i + 1 + r] == data[i]) r++;
            model_encode(&run[data[i]], &enc, r);  // all runs here are below 3
            i += 1 + r;
        }
        want.resize(1 + rc_enc_finish(&enc));
        const Coder &c = kCoders[rle ? 3 : 1];
        EXPECT_EQ(encode(c, data), want);
        EXPECT_EQ(decode(c, want, uint32_t(data.size())), data);
    }
}

// A block of identical bytes is one literal and one long run, a few bytes
// whatever its length; a decoder told a shorter length clamps the run at its
// output end and refuses.
TEST(RangePayload, LongRunsAreCheapAndClampAtTheOutputEnd) {
    const Bytes data(100000, 0xC3);
    for (int k : {2, 3}) {
        const Coder &c = kCoders[k];
        const Bytes p = encode(c, data);
        EXPECT_LT(p.size(), 40u) << c.name;
        EXPECT_EQ(decode(c, p, uint32_t(data.size())), data);
        // Fewer bytes than were coded: the run is clamped at the end of the
        // guarded output, and the coder, stopped short of its flush, tells.
        for (uint32_t n : {1u, 2u, 3u, 4u, 50u, 99999u}) {
            harness::GuardedBuffer in(p);
            harness::GuardedBuffer out(n);
            EXPECT_EQ(c.dec(in.data(), uint32_t(in.size()), out.data(), n), nullptr) << n;
        }
    }
}

// A payload gets exactly the room it is given: it fits in its own length,
// and one byte less makes the encoder give up without writing past the room.
// Order 1 on small random data needs more than range_payload_limit(n).
TEST(RangePayload, EncodersKeepToTheirRoom) {
    std::mt19937 rng(3);
    Bytes data(60000);
    for (auto &b : data) b = uint8_t(rng());
    for (const Coder &c : kCoders) {
        const uint32_t size = uint32_t(encode(c, data).size());
        for (uint32_t room : {size, size - 1, 100u, 6u, 5u}) {
            harness::GuardedBuffer out(room);
            const uint32_t got = c.enc(data.data(), uint32_t(data.size()), out.data(), room);
            EXPECT_EQ(got, room == size ? size : 0u) << c.name << " room " << room;
        }
    }
    EXPECT_GT(encode(kCoders[1], data).size(), range_payload_limit(uint32_t(data.size())));
}

// Round trips over structured and random data, for all four coders.
TEST(RangePayload, RoundTripsOverGeneratedData) {
    std::mt19937 rng(11);
    std::vector<Bytes> inputs;
    inputs.push_back({0});
    inputs.push_back({255});
    for (size_t n : {2u, 3u, 17u, 1000u, 70000u}) {
        Bytes rnd(n), runs, text;
        for (auto &b : rnd) b = uint8_t(rng());
        while (runs.size() < n) runs.insert(runs.end(), 1 + rng() % 9, uint8_t(rng() % 5));
        runs.resize(n);
        for (size_t i = 0; i < n; i++) text.push_back("the quick brown fox "[(i * 7 + i / 3) % 20]);
        inputs.push_back(rnd);
        inputs.push_back(runs);
        inputs.push_back(text);
    }
    for (const Coder &c : kCoders) {
        for (const Bytes &d : inputs) {
            SCOPED_TRACE(d.size());
            const Bytes p = encode(c, d);
            EXPECT_EQ(decode(c, p, uint32_t(d.size())), d) << c.name;
        }
    }
}

// Hostile payloads: random bytes, truncations and bit flips of real
// payloads, decoded to lengths that do not match.  Nothing may be read past
// the payload or written past the n output bytes (guard pages, sanitizers).
TEST(RangePayload, DecodersKeepToTheirBuffersOnAnyPayload) {
    std::mt19937 rng(5);
    Bytes text;
    for (int i = 0; i < 4000; i++) text.push_back(uint8_t("aaab  cdddd\n"[(i * 5 + i / 7) % 12]));
    for (const Coder &c : kCoders) {
        const Bytes good = encode(c, text);
        for (int trial = 0; trial < 120; trial++) {
            Bytes p;
            switch (trial % 3) {
            case 0:
                p.resize(1 + rng() % 64);
                for (auto &b : p) b = uint8_t(rng());
                break;
            case 1:
                p.assign(good.begin(), good.begin() + 1 + rng() % good.size());
                break;
            default:
                p = good;
                p[rng() % p.size()] ^= uint8_t(1 + rng() % 255);
                break;
            }
            const uint32_t n = trial % 4 == 0 ? uint32_t(rng() % 20000) : uint32_t(text.size());
            harness::GuardedBuffer in(p);
            harness::GuardedBuffer out(n);
            const uint8_t *res = c.dec(in.data(), uint32_t(p.size()), out.data(), n);
            // Refused, or (a change the flush absorbs, such as coder byte
            // 0) decoded exactly; a truncated payload is always refused.
            if (res) {
                ASSERT_EQ(res, out.data()) << c.name;
                EXPECT_EQ(Bytes(res, res + n), text) << c.name << " trial " << trial;
            }
            if (trial % 3 == 1 && p.size() < good.size()) {
                EXPECT_EQ(res, nullptr) << c.name;
            }
        }
    }
}

}  // namespace
