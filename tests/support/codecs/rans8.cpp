// The 4x8 codec's entry of the codec table: its round trips check the
// header fields (order byte, coded and raw lengths) and decode from a buffer
// against a guard page; its decoder family is the codec itself.
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "harness/guarded.h"
#include "rans8/table8.h"
#include "support/codec_table.h"
#include "support/owned_bytes.h"
#include "support/stream_bytes.h"
#include "support/test_data.h"
#include "tessaloom/rans8.h"

namespace testsupport {
namespace {

void round_trip(const Bytes &in, int order) {
    const auto made = owned_bytes([&](uint32_t *n) { return rans8_compress(in.data(), uint32_t(in.size()), n, order); });
    ASSERT_TRUE(made.has_value());
    const Bytes &s = *made;
    ASSERT_GE(s.size(), 9u);
    EXPECT_EQ(s[0], in.size() < 4 ? 0 : (order ? 1 : 0));
    EXPECT_EQ(u32_at(s, 1), s.size() - 9);
    EXPECT_EQ(u32_at(s, 5), in.size());
    harness::GuardedBuffer g(s);
    const auto back = owned_bytes([&](uint32_t *n) { return rans8_uncompress(g.data(), uint32_t(g.size()), n); },
                                  0xDEADBEEF);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(*back, in);
}

std::vector<RoundTripSet> round_trips() {
    // Generated inputs chosen by structure: sizes around the group and
    // share boundaries, one and two symbols, skewed and flat alphabets,
    // runs, and the large-input counting path.
    return {{"StructuredAndRandomBuffers",
             [] {
                 std::vector<Bytes> inputs;
                 for (size_t n : {4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 255, 256, 257, 4095, 4096, 4097})
                     inputs.push_back(random_bytes(n, unsigned(n)));
                 inputs.push_back(random_bytes(100000, 1, 2));
                 inputs.push_back(random_bytes(70000, 2, 17));
                 inputs.push_back(random_bytes(600001, 3));  // incompressible, above 500000
                 inputs.push_back(skewed_bytes(300000, 4, 0.3));
                 inputs.push_back(byte_run_bytes(200000, 5, 300));
                 // Every value once, then one value many times: 255 symbols
                 // of frequency 1 next to one dominant symbol.
                 inputs.push_back(dominant_bytes(7, 1 << 20));
                 return inputs;
             },
             {0, 1}}};
}

// Offset of the states: after the header and the table.
size_t states_at(const Bytes &s) {
    tessaloom::Table8Cursor cur = {s.data() + 9, s.data() + s.size()};
    auto symbols = [&]() {
        tessaloom::Table8List list;
        while (tessaloom::table8_next(&cur, &list) >= 0) tessaloom::table8_get_freq(&cur);
    };
    if (s[0] == 0) {
        symbols();
    } else {
        tessaloom::Table8List contexts;
        while (tessaloom::table8_next(&cur, &contexts) >= 0) symbols();
    }
    return size_t(cur.p - s.data());
}

bool always() { return true; }

DecoderFamily family(const char *name, int order) {
    DecoderVariant v = {"scalar", always,
                        [](const Bytes &s, size_t) {
                            harness::GuardedBuffer g(s);
                            return owned_bytes([&](uint32_t *n) { return rans8_uncompress(g.data(), uint32_t(g.size()), n); });
                        },
                        [](const Bytes &s, uint32_t len, uint8_t *) {
                            Bytes t = s;
                            tessaloom::store_le32(t.data() + 5, len);
                            harness::GuardedBuffer g(t);
                            uint32_t n = 0;
                            uint8_t *p = rans8_uncompress(g.data(), uint32_t(g.size()), &n);
                            std::free(p);
                            return p != nullptr;
                        }};
    return {name,
            [order](const Bytes &in) {
                return owned_bytes([&](uint32_t *n) { return rans8_compress(in.data(), uint32_t(in.size()), n, order); })
                    .value_or(Bytes{});
            },
            1, 4, states_at, 9, false, true, {v}};
}

}  // namespace

Codec rans8_codec() {
    Codec c;
    c.name = "rans8";
    c.round_trip = round_trip;
    c.round_trips = round_trips();
    c.corpus = {{0, 1}, 256u << 10};
    for (int order : {0, 1})
        c.rows.push_back({"rans8 o" + std::to_string(order), encode_with<rans8_compress>,
                          decode_with<rans8_uncompress>, order, true});
    c.families = {family("4x8 o0", 0), family("4x8 o1", 1)};
    return c;
}

}  // namespace testsupport
