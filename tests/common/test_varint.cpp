#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/varint.h"

using tessaloom::varint_get_u32;
using tessaloom::varint_put_u32;

namespace {

struct Example {
    uint32_t value;
    std::vector<uint8_t> bytes;
};

const Example kExamples[] = {
    {0, {0x00}},
    {127, {0x7F}},
    {128, {0x81, 0x00}},
    {300, {0x82, 0x2C}},
    {16383, {0xFF, 0x7F}},
    {16384, {0x81, 0x80, 0x00}},
    {2097152, {0x81, 0x80, 0x80, 0x00}},
    {268435456, {0x81, 0x80, 0x80, 0x80, 0x00}},
    {4294967295u, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    {1062928, {0xC0, 0xF0, 0x10}},
};

// Every example, written and read through both the fast and the checked
// forms: unbounded, with ample room, and with exactly the bytes it needs.
TEST(Varint, ExamplesRoundTripInEveryForm) {
    for (const Example &e : kExamples) {
        SCOPED_TRACE(e.value);
        const int n = int(e.bytes.size());
        for (int room : {-1, 16, n}) {
            uint8_t buf[16];
            std::memset(buf, 0xAA, sizeof buf);
            const uint8_t *end = room < 0 ? nullptr : buf + room;
            ASSERT_EQ(varint_put_u32(buf, end, e.value), n);
            EXPECT_EQ(std::vector<uint8_t>(buf, buf + n), e.bytes);
            if (room < 0 || room > n) {
                EXPECT_EQ(buf[n], 0xAA);
            }
            uint32_t v = 1;
            EXPECT_EQ(varint_get_u32(buf, end, &v), n);
            EXPECT_EQ(v, e.value);
        }
    }
}

TEST(Varint, WriterRefusesWhatDoesNotFitAndWritesNothing) {
    uint8_t buf[3] = {0xAA, 0xAA, 0xAA};
    EXPECT_EQ(varint_put_u32(buf, buf + 2, 16384), 0);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(buf[1], 0xAA);
    EXPECT_EQ(varint_put_u32(buf, buf + 3, 16384), 3);
    EXPECT_EQ(varint_put_u32(buf, buf, 0), 0);
    uint8_t five[5];
    EXPECT_EQ(varint_put_u32(five, five + 4, 0xFFFFFFFFu), 0);
    EXPECT_EQ(varint_put_u32(five, five + 5, 0xFFFFFFFFu), 5);
}

TEST(Varint, FastReaderStopsAfterSixBytesLosingHighBits) {
    const uint8_t in[10] = {0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x00, 0, 0};
    uint32_t v = 0;
    EXPECT_EQ(varint_get_u32(in, in + sizeof in, &v), 6);
    EXPECT_EQ(v, 1u + (1u << 7) + (1u << 14) + (1u << 21) + (1u << 28));
}

TEST(Varint, CheckedReaderAtEndAndUnterminated) {
    const uint8_t in[2] = {0x81, 0x80};
    uint32_t v = 7;
    EXPECT_EQ(varint_get_u32(in + 2, in + 2, &v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(varint_get_u32(in, in + 2, &v), 2);
    EXPECT_EQ(v, 128u);
}

// Every bound from 0 to 6 bytes over every length class: the reader never
// consumes past the bound and agrees with the unbounded read when it fits.
TEST(Varint, BoundedReadsNeverPassTheBound) {
    for (const Example &e : kExamples) {
        for (int avail = 0; avail <= 6; avail++) {
            uint8_t buf[6] = {0, 0, 0, 0, 0, 0};
            std::memcpy(buf, e.bytes.data(), std::min<size_t>(e.bytes.size(), avail));
            uint32_t v;
            int got = varint_get_u32(buf, buf + avail, &v);
            EXPECT_LE(got, avail);
            if (avail >= int(e.bytes.size())) {
                EXPECT_EQ(got, int(e.bytes.size()));
                EXPECT_EQ(v, e.value);
            }
        }
    }
}

}  // namespace
