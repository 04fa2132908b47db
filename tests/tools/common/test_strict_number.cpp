// Strict command-line numbers (tools/common/strict_number.h): what atoi and a
// bare strtol get wrong, as one table of texts, bases, ranges and results.
#include <gtest/gtest.h>

#if __has_include("strict_number.h")
#include <climits>

#include "strict_number.h"

namespace {

using tool::NumberStatus;

TEST(StrictNumber, WholeTextInRange) {
    struct Case {
        const char *text;
        int base;
        long long min, max;
        NumberStatus status;
        long long value;  // when ok
    } cases[] = {
        {"0", 0, 0, INT_MAX, NumberStatus::ok, 0},
        {"193", 0, 0, INT_MAX, NumberStatus::ok, 193},
        {"0xc5", 0, 0, INT_MAX, NumberStatus::ok, 0xC5},
        {"0XC5", 0, 0, INT_MAX, NumberStatus::ok, 0xC5},
        {"0301", 0, 0, INT_MAX, NumberStatus::ok, 0301},
        {"2147483647", 0, 0, INT_MAX, NumberStatus::ok, INT_MAX},
        {"-2147483648", 10, INT_MIN, INT_MAX, NumberStatus::ok, INT_MIN},
        {"-9223372036854775808", 10, LLONG_MIN, LLONG_MAX, NumberStatus::ok, LLONG_MIN},
        {"9223372036854775807", 10, LLONG_MIN, LLONG_MAX, NumberStatus::ok, LLONG_MAX},
        {"-0", 10, 0, 5, NumberStatus::ok, 0},
        // What atoi would read as 0 or as a prefix.
        {"", 0, 0, INT_MAX, NumberStatus::not_a_number, 0},
        {"abc", 0, 0, INT_MAX, NumberStatus::not_a_number, 0},
        {"12x", 0, 0, INT_MAX, NumberStatus::not_a_number, 0},
        {" 5", 0, 0, INT_MAX, NumberStatus::not_a_number, 0},
        {"5 ", 0, 0, INT_MAX, NumberStatus::not_a_number, 0},
        {"+5", 0, 0, INT_MAX, NumberStatus::not_a_number, 0},
        {"0x", 0, 0, INT_MAX, NumberStatus::not_a_number, 0},
        {"08", 0, 0, INT_MAX, NumberStatus::not_a_number, 0},
        {"0x1", 10, 0, INT_MAX, NumberStatus::not_a_number, 0},
        {"1.5", 10, 0, INT_MAX, NumberStatus::not_a_number, 0},
        // What would wrap around.
        {"-5", 0, 0, INT_MAX, NumberStatus::out_of_range, 0},
        {"2147483648", 0, 0, INT_MAX, NumberStatus::out_of_range, 0},
        {"-2147483649", 10, INT_MIN, INT_MAX, NumberStatus::out_of_range, 0},
        {"9223372036854775808", 10, LLONG_MIN, LLONG_MAX, NumberStatus::out_of_range, 0},
        {"0xffffffffffffffffffff", 0, 0, INT_MAX, NumberStatus::out_of_range, 0},
        {"99999999999999999999999999", 10, INT_MIN, INT_MAX, NumberStatus::out_of_range, 0},
        {"256", 10, 0, 255, NumberStatus::out_of_range, 0},
        // Decimal or hexadecimal, no octal.
        {"010", tool::decimal_or_hex, 0, INT_MAX, NumberStatus::ok, 10},
        {"08", tool::decimal_or_hex, 0, INT_MAX, NumberStatus::ok, 8},
        {"0x1f", tool::decimal_or_hex, 0, INT_MAX, NumberStatus::ok, 31},
    };
    for (const Case &c : cases) {
        long long value = -12345;
        EXPECT_EQ(tool::parse_integer(c.text, c.base, c.min, c.max, value), c.status) << "[" << c.text << "]";
        EXPECT_EQ(value, c.status == NumberStatus::ok ? c.value : -12345) << "[" << c.text << "]";
    }
}

// 64-bit counts and sizes in bytes, as the compressor's options read them.
TEST(StrictNumber, UnsignedAndSizes) {
    constexpr uint64_t top = ~uint64_t(0);
    enum Kind { count, size };
    struct Case {
        Kind kind;
        const char *text;
        int base;  // counts only; sizes are decimal_or_hex
        uint64_t min, max;
        NumberStatus status;
        uint64_t value;  // when ok
    } cases[] = {
        {count, "0", tool::decimal_or_hex, 0, top, NumberStatus::ok, 0},
        {count, "18446744073709551615", 10, 0, top, NumberStatus::ok, top},
        {count, "0xFFFFFFFFFFFFFFFF", tool::decimal_or_hex, 0, top, NumberStatus::ok, top},
        {count, "0x10000000000000000", tool::decimal_or_hex, 0, top, NumberStatus::out_of_range, 0},
        {count, "18446744073709551616", 10, 0, top, NumberStatus::out_of_range, 0},
        {count, "012", tool::decimal_or_hex, 0, top, NumberStatus::ok, 12},
        {count, "012", 0, 0, top, NumberStatus::ok, 10},
        {count, "1025", tool::decimal_or_hex, 0, 1024, NumberStatus::out_of_range, 0},
        {count, "0", tool::decimal_or_hex, 1, 255, NumberStatus::out_of_range, 0},
        // No sign: there is no negative count to be out of range of.
        {count, "-1", tool::decimal_or_hex, 0, top, NumberStatus::not_a_number, 0},
        {count, "-0", tool::decimal_or_hex, 0, top, NumberStatus::not_a_number, 0},
        {count, "+1", tool::decimal_or_hex, 0, top, NumberStatus::not_a_number, 0},
        {count, "", tool::decimal_or_hex, 0, top, NumberStatus::not_a_number, 0},
        {count, "0x", tool::decimal_or_hex, 0, top, NumberStatus::not_a_number, 0},
        {count, "4 ", tool::decimal_or_hex, 0, top, NumberStatus::not_a_number, 0},
        {count, "99999999999999999999999x", 10, 0, top, NumberStatus::not_a_number, 0},
        {size, "1048576", 0, 0, top, NumberStatus::ok, 1048576},
        {size, "4M", 0, 0, top, NumberStatus::ok, 4u << 20},
        {size, "512KiB", 0, 0, top, NumberStatus::ok, 512u << 10},
        {size, "64kB", 0, 0, top, NumberStatus::ok, 64u << 10},
        {size, "2g", 0, 0, top, NumberStatus::ok, uint64_t(2) << 30},
        {size, "1GiB", 0, 0, top, NumberStatus::ok, uint64_t(1) << 30},
        {size, "017K", 0, 0, top, NumberStatus::ok, 17u << 10},
        {size, "0x1B", 0, 0, top, NumberStatus::ok, 27},
        {size, "17179869183G", 0, 0, top, NumberStatus::ok, uint64_t(17179869183) << 30},
        {size, "17179869184G", 0, 0, top, NumberStatus::out_of_range, 0},
        {size, "1K", 0, 2048, top, NumberStatus::out_of_range, 0},
        {size, "2G", 0, 0, uint64_t(1) << 30, NumberStatus::out_of_range, 0},
        {size, "0x1K", 0, 0, top, NumberStatus::not_a_number, 0},
        {size, "1B", 0, 0, top, NumberStatus::not_a_number, 0},
        {size, "1Ki", 0, 0, top, NumberStatus::not_a_number, 0},
        {size, "1KB ", 0, 0, top, NumberStatus::not_a_number, 0},
        {size, "1KK", 0, 0, top, NumberStatus::not_a_number, 0},
        {size, "1T", 0, 0, top, NumberStatus::not_a_number, 0},
        {size, "K", 0, 0, top, NumberStatus::not_a_number, 0},
        {size, "-1K", 0, 0, top, NumberStatus::not_a_number, 0},
        {size, "", 0, 0, top, NumberStatus::not_a_number, 0},
    };
    for (const Case &c : cases) {
        uint64_t value = 12345;
        const NumberStatus s = c.kind == count ? tool::parse_unsigned(c.text, c.base, c.min, c.max, value)
                                               : tool::parse_size(c.text, c.min, c.max, value);
        EXPECT_EQ(s, c.status) << "[" << c.text << "]";
        EXPECT_EQ(value, c.status == NumberStatus::ok ? c.value : 12345) << "[" << c.text << "]";
    }
}

TEST(StrictNumber, PrefixStopsBehindTheDigits) {
    long long value = 0;
    const char *end = nullptr;
    const char text[] = "0x89.2";
    ASSERT_EQ(tool::parse_integer_prefix(text, 0, 0, INT_MAX, value, end), NumberStatus::ok);
    EXPECT_EQ(value, 0x89);
    EXPECT_EQ(end, text + 4);
    EXPECT_EQ(tool::parse_integer_prefix(".2", 0, 0, INT_MAX, value, end), NumberStatus::not_a_number);
}

}  // namespace

#else
// Without the programs' sources this file has nothing to test: one case
// that says so, rather than none.
TEST(StrictNumber, NotBuilt) {
    GTEST_SKIP() << "strict_number.h (tools/common) "
                    "is not on the include path: the programs are not built "
                    "(TESSALOOM_BUILD_TOOLS=OFF)";
}
#endif
