// The adaptive arithmetic codec's entry of the codec table.  Its round trips
// encode into a buffer of exactly the bound ending at a guard page and decode
// a guarded copy, both into an allocated output and into a guarded output of
// exactly the decoded length.  It has no rANS states, so no decoder family.
#include <gtest/gtest.h>

#include <random>

#include "support/codec_table.h"
#include "support/range_calls.h"
#include "tessaloom/range.h"

namespace testsupport {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSample = 48 << 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kSample = 48 << 10;
#else
constexpr size_t kSample = 160 << 10;
#endif
#else
constexpr size_t kSample = 160 << 10;
#endif

void round_trip(const Bytes &d, int flags) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags << std::dec << " size "
                                    << d.size());
    const auto s = rangetest::encode(d, flags);
    ASSERT_TRUE(s);
    // A stream is never longer than its header plus the data.
    ASSERT_LE(s->size(), d.size() + 8 + 6 * ((flags & FLAG_STRIPE) ? 256 : 1) + 20);
    const bool nosize = ((*s)[0] & (FLAG_NOSIZE | FLAG_STRIPE)) == FLAG_NOSIZE;
    if (!nosize) {
        const auto a = rangetest::decode(*s);
        ASSERT_TRUE(a);
        ASSERT_TRUE(*a == d);
    }
    const auto b = rangetest::decode(*s, long(d.size()));
    ASSERT_TRUE(b);
    ASSERT_TRUE(*b == d);
}

std::vector<Bytes> generated(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Bytes> v(6, Bytes(n));
    for (size_t i = 0; i < n; i++) {
        v[0][i] = uint8_t(rng());                                  // incompressible
        v[1][i] = uint8_t("ACGT"[rng() % 4]);                      // four symbols
        v[2][i] = uint8_t(i % 7 == 0 ? rng() : v[2][i ? i - 1 : 0]);  // runs
        v[3][i] = uint8_t(" etaoinshrdlu"[std::min<uint32_t>(rng() % 40, 12)]);  // skewed
        v[4][i] = 0;                                               // one symbol
        v[5][i] = uint8_t(i * 31 >> 3);                            // structured columns
    }
    return v;
}

std::vector<RoundTripSet> round_trips() {
    return {
        {"GeneratedBuffersAcrossTheFlagMatrix",
         [] {
             std::vector<Bytes> all;
             uint32_t seed = 1;
             for (size_t n : {0u, 1u, 2u, 5u, 6u, 7u, 8u, 9u, 20u, 21u, 22u, 255u, 256u, 1000u, 4099u})
                 for (Bytes &d : generated(n, seed++)) all.push_back(std::move(d));
             return all;
         },
         {
             0x00, 0x01, 0x02, 0x40, 0x41, 0x43, 0x80, 0x81, 0xC0, 0xC1,
             0x11, 0x51, 0xD1,  // FLAG_NOSIZE
             0x20, 0xA1,        // FLAG_CAT
             0x08, 0x09, 0xC9, 0x09 | TESSALOOM_STRIPES(1), 0x49 | TESSALOOM_STRIPES(7),
             0x19 | TESSALOOM_STRIPES(255),
         }},
        // Larger buffers, a few flags each: model rescales, long runs, column
        // lengths far from equal.
        {"LargeBuffers",
         [] {
             std::vector<Bytes> all;
             uint32_t seed = 100;
             for (size_t n : {size_t(65537), kSample * 8})
                 for (Bytes &d : generated(n, seed++)) all.push_back(std::move(d));
             return all;
         },
         {0x00, 0x41, 0xC1, 0x09}},
    };
}

}  // namespace

Codec range_codec() {
    Codec c;
    c.name = "range";
    c.round_trip = round_trip;
    c.round_trips = round_trips();
    c.corpus = {{0x00, 0x01, 0x40, 0x41, 0xC1, 0x09}, kSample};
    for (int f : {0x00, 0x01, 0x41, 0x01 | FLAG_STRIPE | TESSALOOM_STRIPES(4)})
        c.rows.push_back({"range " + hex(f), encode_with<range_compress>, decode_with<range_uncompress>,
                          f, true});
    return c;
}

}  // namespace testsupport
