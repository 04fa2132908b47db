// The C++ interface: spans in, vectors out, std::nullopt for failure, and
// the caller-buffer forms returning the used part of the buffer.
#include <gtest/gtest.h>

#include <numeric>

#include "tessaloom/tessaloom.hpp"

namespace {

using tessaloom::Bytes;
using tessaloom::RangeFlags;
using tessaloom::Rans16Flags;

Bytes sample(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t("ACGTTGCA"[(i * 5 + i / 7) % 8]);
    return b;
}

TEST(CppApi, FlagsAreTypedAndConvertToTheFlagsWord) {
    constexpr Rans16Flags f = Rans16Flags::order1 | Rans16Flags::wide32 | Rans16Flags::pack;
    static_assert(int(f) == (1 | FLAG_WIDE32 | FLAG_PACK));
    static_assert(int(Rans16Flags::stripes(3)) == (FLAG_STRIPE | 0x300));
    static_assert(int(RangeFlags::order1 | RangeFlags::rle) == 0x41);
    EXPECT_TRUE(f.has(Rans16Flags::wide32));
    EXPECT_FALSE(f.has(Rans16Flags::rle));
}

TEST(CppApi, Rans16RoundTripsEveryFormAndLength) {
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(5000), size_t(200000)}) {
        SCOPED_TRACE(n);
        const Bytes in = sample(n);
        for (Rans16Flags f : {Rans16Flags::order0, Rans16Flags::order1 | Rans16Flags::wide32,
                              Rans16Flags::stripes(4) | Rans16Flags::order1,
                              Rans16Flags::pack | Rans16Flags::rle}) {
            auto enc = tessaloom::rans16::compress(in, f);
            ASSERT_TRUE(enc);
            EXPECT_LE(enc->size(), tessaloom::rans16::compress_bound(n, f));
            auto dec = tessaloom::rans16::uncompress(*enc);
            ASSERT_TRUE(dec);
            EXPECT_EQ(*dec, in);
        }
        // Caller buffers: the result is the used prefix of the buffer given.
        Bytes room(tessaloom::rans16::compress_bound(n));
        auto used = tessaloom::rans16::compress_into(in, room);
        ASSERT_TRUE(used);
        EXPECT_EQ(used->data(), room.data());
        Bytes back(n + 3);
        auto got = tessaloom::rans16::uncompress_into(*used, back);
        ASSERT_TRUE(got);
        EXPECT_EQ(Bytes(got->begin(), got->end()), in);
    }
}

TEST(CppApi, NoSizeStreamsNeedTheLength) {
    const Bytes in = sample(3000);
    auto enc = tessaloom::rans16::compress(in, Rans16Flags::nosize);
    ASSERT_TRUE(enc);
    EXPECT_FALSE(tessaloom::rans16::uncompress(*enc));
    auto dec = tessaloom::rans16::uncompress(*enc, in.size());
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, in);
}

TEST(CppApi, FailuresAreNullopt) {
    EXPECT_FALSE(tessaloom::rans16::uncompress(tessaloom::ByteView{}));
    const Bytes junk = {0x00, 0x85, 0x00, 0xFF, 0xFF};
    EXPECT_FALSE(tessaloom::rans16::uncompress(junk));
    EXPECT_FALSE(tessaloom::rans8::uncompress(junk));
    Bytes small(4);
    EXPECT_FALSE(tessaloom::rans16::compress_into(sample(1000), small));
}

TEST(CppApi, RangeAndRans8RoundTrip) {
    const Bytes in = sample(50000);
    for (RangeFlags f : {RangeFlags::order0, RangeFlags::order1 | RangeFlags::rle,
                         RangeFlags::stripes(2) | RangeFlags::order1}) {
        auto enc = tessaloom::range::compress(in, f);
        ASSERT_TRUE(enc);
        auto dec = tessaloom::range::uncompress(*enc);
        ASSERT_TRUE(dec);
        EXPECT_EQ(*dec, in);
    }
    for (int order : {0, 1}) {
        auto enc = tessaloom::rans8::compress(in, order);
        ASSERT_TRUE(enc);
        auto dec = tessaloom::rans8::uncompress(*enc);
        ASSERT_TRUE(dec);
        EXPECT_EQ(dec->to_vector(), in);
    }
}

// Each codec's stored length and its bounded decoder: exact at the bound,
// nullopt one byte below it and for a header without a length.
TEST(CppApi, DecodedSizeAndBoundedDecode) {
    const Bytes in = sample(4000);
    auto r16 = tessaloom::rans16::compress(in, Rans16Flags::order1);
    auto ac = tessaloom::range::compress(in, RangeFlags::order1);
    auto r8 = tessaloom::rans8::compress(in, 1);
    ASSERT_TRUE(r16 && ac && r8);
    EXPECT_EQ(tessaloom::rans16::decoded_size(*r16), in.size());
    EXPECT_EQ(tessaloom::range::decoded_size(*ac), in.size());
    EXPECT_EQ(tessaloom::rans8::decoded_size(*r8), in.size());
    EXPECT_TRUE(tessaloom::rans16::uncompress_max(*r16, in.size()));
    EXPECT_TRUE(tessaloom::range::uncompress_max(*ac, in.size()));
    EXPECT_TRUE(tessaloom::rans8::uncompress_max(*r8, in.size()));
    EXPECT_FALSE(tessaloom::rans16::uncompress_max(*r16, in.size() - 1));
    EXPECT_FALSE(tessaloom::range::uncompress_max(*ac, in.size() - 1));
    EXPECT_FALSE(tessaloom::rans8::uncompress_max(*r8, in.size() - 1));
    auto nosize = tessaloom::rans16::compress(in, Rans16Flags::nosize);
    ASSERT_TRUE(nosize);
    EXPECT_FALSE(tessaloom::rans16::decoded_size(*nosize));
    EXPECT_FALSE(tessaloom::rans16::uncompress_max(*nosize, in.size()));
}

}  // namespace
