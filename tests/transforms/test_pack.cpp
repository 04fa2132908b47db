#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "harness/guarded.h"
#include "transforms/pack.h"

using tessaloom::pack_symbols;
using tessaloom::unpack_meta;
using tessaloom::unpack_symbols;
using Bytes = std::vector<uint8_t>;

namespace {

struct Packed {
    Bytes meta;    // metadata bytes that count (meta_len of them)
    Bytes data;    // packed bytes
};

Packed pack(const Bytes &in) {
    uint8_t meta[257];
    int meta_len = -1;
    uint64_t packed_len = ~0ull;
    uint8_t *p = pack_symbols(in.data(), in.size(), meta, &meta_len, &packed_len);
    EXPECT_NE(p, nullptr);
    Packed r{Bytes(meta, meta + meta_len), Bytes(p, p + packed_len)};
    std::free(p);
    return r;
}

// Unpacks through the metadata reader, each input placed against a guard
// page so that any read past what the reader was given faults.
Bytes unpack(const Packed &pk, uint64_t n) {
    harness::GuardedBuffer meta(pk.meta);
    uint8_t map[16] = {};
    uint32_t per_byte = 99;
    EXPECT_EQ(unpack_meta(meta.data(), uint32_t(meta.size()), n, map, &per_byte), pk.meta.size());
    harness::GuardedBuffer data(pk.data);
    Bytes out(per_byte == 1 ? pk.data.size() : n);
    EXPECT_EQ(unpack_symbols(data.data(), data.size(), out.data(), n, per_byte, map), out.data());
    return out;
}

TEST(Pack, TwoValuesGiveOneBitCodes) {
    const Packed pk = pack({0x41, 0x42, 0x41, 0x41, 0x42});
    EXPECT_EQ(pk.meta, (Bytes{0x02, 0x41, 0x42}));
    EXPECT_EQ(pk.data, (Bytes{0x12}));
}

TEST(Pack, FiveValuesGiveFourBitCodes) {
    const Packed pk = pack({0x0A, 0x14, 0x1E, 0x28, 0x32});
    EXPECT_EQ(pk.meta, (Bytes{0x05, 0x0A, 0x14, 0x1E, 0x28, 0x32}));
    EXPECT_EQ(pk.data, (Bytes{0x10, 0x32, 0x04}));
}

TEST(Pack, FourValuesGiveTwoBitCodes) {
    // codes 3 0 1 2 | 3 -> 0b10'01'00'11 = 0x93, then 0x03
    const Packed pk = pack({9, 1, 5, 7, 9});
    EXPECT_EQ(pk.meta, (Bytes{0x04, 1, 5, 7, 9}));
    EXPECT_EQ(pk.data, (Bytes{0x93, 0x03}));
}

TEST(Pack, OneValueStoresNothingAndFillsAnyLength) {
    const Packed pk = pack(Bytes(1000, 0x7E));
    EXPECT_EQ(pk.meta, (Bytes{0x01, 0x7E}));
    EXPECT_TRUE(pk.data.empty());
    EXPECT_EQ(unpack(pk, 1000), Bytes(1000, 0x7E));
    EXPECT_EQ(unpack(pk, 3), Bytes(3, 0x7E));
}

TEST(Pack, ManyValuesAreCopiedUnchanged) {
    for (int k : {17, 255, 256}) {
        SCOPED_TRACE(k);
        Bytes in;
        for (int i = 0; i < 3 * k; i++) in.push_back(uint8_t((i * 7) % k));
        uint8_t meta[257];
        int meta_len = 0;
        uint64_t packed_len = 0;
        uint8_t *p = pack_symbols(in.data(), in.size(), meta, &meta_len, &packed_len);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(meta_len, 1);
        EXPECT_EQ(meta[0], uint8_t(k));  // 256 is stored as 0
        EXPECT_EQ(meta[1], 0);           // the sorted values are written all the same
        EXPECT_EQ(meta[k], uint8_t(k - 1));
        EXPECT_EQ(Bytes(p, p + packed_len), in);
        std::free(p);
    }
}

TEST(Pack, MetadataReaderNeedsEveryAnnouncedValue) {
    uint8_t map[16] = {};
    uint32_t per_byte = 0;
    const uint8_t three_of_two[] = {0x03, 0x07, 0x08};
    EXPECT_EQ(unpack_meta(three_of_two, 3, 0, map, &per_byte), 0u);
    const uint8_t three[] = {0x03, 0x07, 0x08, 0x09};
    EXPECT_EQ(unpack_meta(three, 4, 0, map, &per_byte), 4u);
    EXPECT_EQ(per_byte, 4u);
    EXPECT_EQ(Bytes(map, map + 4), (Bytes{7, 8, 9, 0}));

    const uint8_t one[] = {0x01, 0x55};
    EXPECT_EQ(unpack_meta(one, 1, 0, map, &per_byte), 0u);
    EXPECT_EQ(unpack_meta(one, 2, 0, map, &per_byte), 2u);
    EXPECT_EQ(per_byte, 0u);
    EXPECT_EQ(unpack_meta(one, 0, 0, map, &per_byte), 0u);
    for (uint8_t c : {uint8_t(0), uint8_t(17), uint8_t(200)}) {
        EXPECT_EQ(unpack_meta(&c, 1, 0, map, &per_byte), 1u);
        EXPECT_EQ(per_byte, 1u);
    }
}

TEST(Pack, UnpackerChecksThePackedLength) {
    const uint8_t map[16] = {1, 2};
    uint8_t out[8];
    harness::GuardedBuffer two(2), three(3);
    std::memset(two.data(), 0, 2);
    std::memset(three.data(), 0x21, 3);
    EXPECT_EQ(unpack_symbols(two.data(), 2, out, 5, 2, map), nullptr);
    EXPECT_EQ(unpack_symbols(three.data(), 3, out, 5, 2, map), out);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{2, 0, 2, 0, 2}));  // codes 1 2 1 2 1; code 2 has no value
    EXPECT_EQ(unpack_symbols(three.data(), 3, out, 5, 3, map), nullptr);
}

// Round trips at every alphabet size that changes the code width, over
// lengths that leave every possible partial last byte.
TEST(Pack, RoundTripsEveryWidthAndRemainder) {
    std::mt19937 rng(7);
    for (int k : {1, 2, 3, 4, 5, 16, 17, 256}) {
        for (uint64_t n : {1, 2, 3, 7, 8, 9, 15, 16, 17, 1000, 65537}) {
            SCOPED_TRACE(testing::Message() << "k=" << k << " n=" << n);
            Bytes in(n);
            for (auto &b : in) b = uint8_t(0x30 + rng() % k);
            in[0] = 0x30;  // the smallest and largest values fix the alphabet size
            if (n > 1) in[n - 1] = uint8_t(0x30 + k - 1);
            const Packed pk = pack(in);
            const uint64_t k_seen = pk.meta[0] ? pk.meta[0] : 256;
            if (k_seen == 1) {
                EXPECT_TRUE(pk.data.empty());
            } else if (k_seen <= 16) {
                const uint64_t per = k_seen == 2 ? 8 : k_seen <= 4 ? 4 : 2;
                EXPECT_EQ(pk.data.size(), (n + per - 1) / per);
            }
            EXPECT_EQ(unpack(pk, n), in);
        }
    }
}

}  // namespace
