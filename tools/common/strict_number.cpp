#include "strict_number.h"

namespace tool {

namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

}  // namespace

NumberStatus parse_integer_prefix(const char *text, int base, long long min, long long max,
                                  long long &value, const char *&end) {
    const char *p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (base == 0) {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
            base = 16;
            p += 2;
        } else {
            base = p[0] == '0' ? 8 : 10;
        }
    }
    if (digit_value(*p) >= base) return NumberStatus::not_a_number;
    // The magnitude is accumulated exactly up to 2^63 and stays there once it
    // would pass it: no long long beyond that exists, so every such number is
    // out of range whatever the range.
    constexpr unsigned long long clamp = 1ull << 63;
    unsigned long long magnitude = 0;
    for (; digit_value(*p) < base; ++p) {
        const unsigned d = unsigned(digit_value(*p));
        magnitude = magnitude > (clamp - d) / unsigned(base) ? clamp : magnitude * unsigned(base) + d;
    }
    end = p;
    // Compared as magnitudes, so that no conversion overflows; a negative
    // number where `min` is not negative is out of range (not a wrapped-around
    // large value), and -2^63 is the one value whose magnitude is 2^63.
    if (negative) {
        const unsigned long long limit = min < 0 ? 0ull - (unsigned long long)min : 0;
        if (magnitude > limit) return NumberStatus::out_of_range;
        value = magnitude == clamp ? min : -(long long)magnitude;
    } else {
        if (magnitude >= clamp) return NumberStatus::out_of_range;
        value = (long long)magnitude;
    }
    if (value < min || value > max) return NumberStatus::out_of_range;
    return NumberStatus::ok;
}

NumberStatus parse_integer(const char *text, int base, long long min, long long max, long long &value) {
    const char *end = text;
    long long v = 0;
    NumberStatus s = parse_integer_prefix(text, base, min, max, v, end);
    // Trailing characters make the text no number, whatever the digits gave.
    if (s != NumberStatus::not_a_number && *end != '\0') return NumberStatus::not_a_number;
    if (s == NumberStatus::ok) value = v;
    return s;
}

const char *describe(NumberStatus status) {
    switch (status) {
    case NumberStatus::ok: return "a number";
    case NumberStatus::not_a_number: return "not a number";
    case NumberStatus::out_of_range: return "out of range";
    }
    return "not a number";
}

}  // namespace tool
