// The caller's bound on memory: every codec reads a stream's decoded length
// from its header without decoding (*_decoded_size), and its bounded
// allocating decoder (*_uncompress_max) refuses a length above the bound.
//
//  - on encoder streams of every shape (empty, short, long, striped) the
//    header gives the input's length, and the bounded decoder succeeds at
//    exactly that bound and refuses one byte less;
//  - headers with nothing to read are -1, a table of cases per codec;
//  - valid bombs (a stream whose one symbol costs no bits, its length
//    raised) announce gigabytes; the header says so, the bounded decoder
//    refuses them, and the same stream raised to 8 MiB really decodes,
//    so what is refused is a valid stream, not a damaged one.
// That the refusal allocates nothing is checked by tests/alloc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/varint.h"
#include "support/codec_table.h"
#include "support/test_data.h"
#include "tessaloom/tessaloom.h"
#ifdef TESSALOOM_HAVE_RANS32
#include "rans32/rans32.h"
#endif

namespace {

using testsupport::Bytes;

struct SizedCodec {
    std::string name;
    int param;  // flags word or order
    std::function<Bytes(const Bytes &, int)> encode;
    std::function<int64_t(const Bytes &)> decoded_size;
    std::function<std::optional<Bytes>(const Bytes &, uint32_t max, int param)> uncompress_max;
    // Replaces the stored length of a stream by n.
    std::function<Bytes(Bytes, uint32_t n)> set_length;
};

template <class F>
std::optional<Bytes> take(F call) {
    uint32_t n = 0;
    uint8_t *p = call(&n);
    return testsupport::adopt(p, n);
}

Bytes must(std::optional<Bytes> b) {
    if (!b) {
        ADD_FAILURE() << "the encoder refused";
        return {};
    }
    return *b;
}

// 4x16 and arithmetic containers: flags byte, then the length varint.
Bytes set_varint_length(Bytes s, uint32_t n) {
    uint32_t old = 0;
    const int k = tessaloom::varint_get_u32(s.data() + 1, s.data() + s.size(), &old);
    uint8_t v[8];
    const int m = tessaloom::varint_put_u32(v, v + sizeof v, n);
    s.erase(s.begin() + 1, s.begin() + 1 + k);
    s.insert(s.begin() + 1, v, v + m);
    return s;
}

// u32 little-endian at offset `at`.
Bytes set_u32(Bytes s, size_t at, uint32_t n) {
    for (int i = 0; i < 4; i++) s[at + i] = uint8_t(n >> (8 * i));
    return s;
}

std::vector<SizedCodec> sized_codecs() {
    std::vector<SizedCodec> v;
    for (int flags : {0x00, 0x01, 0x05, 0x41, 0xC1, 0x20, 0x11, 0x09 | TESSALOOM_STRIPES(3)}) {
        v.push_back({"rans16 " + testsupport::hex(flags), flags,
                     [](const Bytes &in, int f) {
                         return must(take([&](uint32_t *n) { return rans16_compress(in.data(), uint32_t(in.size()), n, f); }));
                     },
                     [](const Bytes &s) { return rans16_decoded_size(s.data(), uint32_t(s.size())); },
                     [](const Bytes &s, uint32_t max, int) {
                         return take([&](uint32_t *n) { return rans16_uncompress_max(s.data(), uint32_t(s.size()), n, max); });
                     },
                     set_varint_length});
    }
    for (int flags : {0x00, 0x01, 0x41, 0x80, 0x20, 0x11, 0x09 | TESSALOOM_STRIPES(3)}) {
        v.push_back({"range " + testsupport::hex(flags), flags,
                     [](const Bytes &in, int f) {
                         return must(take([&](uint32_t *n) { return range_compress(in.data(), uint32_t(in.size()), n, f); }));
                     },
                     [](const Bytes &s) { return range_decoded_size(s.data(), uint32_t(s.size())); },
                     [](const Bytes &s, uint32_t max, int) {
                         return take([&](uint32_t *n) { return range_uncompress_max(s.data(), uint32_t(s.size()), n, max); });
                     },
                     set_varint_length});
    }
    for (int order : {0, 1}) {
        v.push_back({"rans8 order " + std::to_string(order), order,
                     [](const Bytes &in, int o) {
                         return must(take([&](uint32_t *n) { return rans8_compress(in.data(), uint32_t(in.size()), n, o); }));
                     },
                     [](const Bytes &s) { return rans8_decoded_size(s.data(), uint32_t(s.size())); },
                     [](const Bytes &s, uint32_t max, int) {
                         return take([&](uint32_t *n) { return rans8_uncompress_max(s.data(), uint32_t(s.size()), n, max); });
                     },
                     [](Bytes s, uint32_t n) { return set_u32(std::move(s), 5, n); }});
    }
#ifdef TESSALOOM_HAVE_RANS32
    for (int order : {0, 1}) {
        v.push_back({"rans32 order " + std::to_string(order), order,
                     [](const Bytes &in, int o) {
                         return must(take([&](uint32_t *n) { return rans32_compress(in.data(), uint32_t(in.size()), n, o); }));
                     },
                     [](const Bytes &s) { return rans32_decoded_size(s.data(), uint32_t(s.size())); },
                     [](const Bytes &s, uint32_t max, int o) {
                         return take([&](uint32_t *n) { return rans32_uncompress_max(s.data(), uint32_t(s.size()), n, o, max); });
                     },
                     [](Bytes s, uint32_t n) { return set_u32(std::move(s), 0, n); }});
    }
#endif
    return v;
}

TEST(DecodedSize, HeaderGivesTheLengthAndTheBoundIsExact) {
    const std::vector<Bytes> inputs = {Bytes{}, Bytes{'x'}, testsupport::markov_bytes(1000, 3),
                                       testsupport::markov_bytes(70000, 4), Bytes(5000, 'A')};
    for (const SizedCodec &c : sized_codecs()) {
        for (const Bytes &in : inputs) {
            SCOPED_TRACE(c.name + ", " + std::to_string(in.size()) + " bytes");
            const Bytes s = c.encode(in, c.param);
            if (c.param & FLAG_NOSIZE) {
                EXPECT_EQ(c.decoded_size(s), -1);
                continue;
            }
            EXPECT_EQ(c.decoded_size(s), int64_t(in.size()));
            const auto got = c.uncompress_max(s, uint32_t(in.size()), c.param);
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, in);
            if (!in.empty()) {
                EXPECT_FALSE(c.uncompress_max(s, uint32_t(in.size() - 1), c.param));
            }
        }
    }
}

TEST(DecodedSize, HeadersWithoutAReadableLengthAreMinusOne) {
    struct Case {
        const char *name;
        int64_t (*size_of)(const uint8_t *, uint32_t);
        Bytes bytes;
        int64_t want;
    };
    const Case cases[] = {
        {"rans16 empty", rans16_decoded_size, {}, -1},
        {"rans16 flags only", rans16_decoded_size, {0x00}, -1},
        {"rans16 NOSIZE", rans16_decoded_size, {0x10, 0x05, 0x01}, -1},
        {"rans16 length cut short", rans16_decoded_size, {0x00}, -1},
        {"rans16 4 GiB", rans16_decoded_size, {0x80, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x41, 0x00}, 0xFFFFFFFF},
        {"rans16 striped, NOSIZE bit kept", rans16_decoded_size, {0x18, 0x64, 0x01}, 100},
        {"range empty", range_decoded_size, {}, -1},
        {"range NOSIZE", range_decoded_size, {0x10, 0x05}, -1},
        {"range above 0x7FFFFFFE", range_decoded_size, {0x00, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, -1},
        {"range at 0x7FFFFFFE", range_decoded_size, {0x00, 0x87, 0xFF, 0xFF, 0xFF, 0x7E, 0x00}, 0x7FFFFFFE},
        {"rans8 header only", rans8_decoded_size, {0, 0, 0, 0, 0, 5, 0, 0, 0}, -1},
        {"rans8 order byte 2", rans8_decoded_size, {2, 1, 0, 0, 0, 5, 0, 0, 0, 0}, -1},
        {"rans8 compressed length wrong", rans8_decoded_size, {0, 2, 0, 0, 0, 5, 0, 0, 0, 0}, -1},
        {"rans8 raw length above 0x7FFFFFFE", rans8_decoded_size, {1, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0}, -1},
        {"rans8 plausible", rans8_decoded_size, {1, 1, 0, 0, 0, 5, 0, 0, 0, 0}, 5},
#ifdef TESSALOOM_HAVE_RANS32
        {"rans32 three bytes", rans32_decoded_size, {1, 0, 0}, -1},
        {"rans32 4 GiB", rans32_decoded_size, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
#endif
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.size_of(c.bytes.empty() ? nullptr : c.bytes.data(), uint32_t(c.bytes.size())), c.want)
            << c.name;
    }
    EXPECT_EQ(rans16_decoded_size(nullptr, 5), -1);
    EXPECT_EQ(range_decoded_size(nullptr, 5), -1);
}

// One symbol coded at full probability costs no bits: the states never
// move, so any stored length is a valid stream of that many copies.
TEST(DecodedSize, ValidBombsAreRefusedByTheBoundAndReallyDecode) {
    const Bytes in(100, 'A');
    constexpr uint32_t kBomb = 0x7FFFFFFE, kReal = 8u << 20;
    for (const SizedCodec &c : sized_codecs()) {
        if (c.param & (FLAG_NOSIZE | FLAG_CAT | FLAG_STRIPE | FLAG_PACK | FLAG_RLE)) continue;
        if (c.name.rfind("range", 0) == 0) continue;  // adaptive: every symbol costs
        SCOPED_TRACE(c.name);
        const Bytes s = c.encode(in, c.param);
        const Bytes bomb = c.set_length(s, kBomb);
        EXPECT_EQ(c.decoded_size(bomb), int64_t(kBomb));
        EXPECT_FALSE(c.uncompress_max(bomb, kReal, c.param));
        // The 4x8 tables and the 32-way order-0 one give a lone symbol less
        // than the whole scale: each copy costs bits, so a raised length
        // runs out of coded bytes.  The 4x16 tables and the 32-way order-1
        // ones give it all.
        if (c.name.rfind("rans16", 0) != 0 && c.name != "rans32 order 1") continue;
        const auto real = c.uncompress_max(c.set_length(s, kReal), kReal, c.param);
        ASSERT_TRUE(real);
        EXPECT_EQ(*real, Bytes(kReal, 'A'));
    }
    // Nine bytes of one packed value, 4 GiB.
    const Bytes packed = {0x80, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x41, 0x00};
    uint32_t n = 0;
    EXPECT_EQ(rans16_uncompress_max(packed.data(), uint32_t(packed.size()), &n, kReal), nullptr);
}

}  // namespace
