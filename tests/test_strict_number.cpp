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
    };
    for (const Case &c : cases) {
        long long value = -12345;
        EXPECT_EQ(tool::parse_integer(c.text, c.base, c.min, c.max, value), c.status) << "[" << c.text << "]";
        EXPECT_EQ(value, c.status == NumberStatus::ok ? c.value : -12345) << "[" << c.text << "]";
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

#endif
