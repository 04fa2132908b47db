#include "strict_number.h"

#include <cstring>

namespace tool {

namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Settles the base the prefix chooses (0 and decimal_or_hex) and steps over
// a 0x prefix; "0x" with no hexadecimal digit behind it is the number 0
// followed by other text, as strtol reads it.
int settle_base(const char *&p, int base) {
    if (base != 0 && base != decimal_or_hex) return base;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
        p += 2;
        return 16;
    }
    return base == 0 && p[0] == '0' ? 8 : 10;
}

// Reads the digits at `p` (at least one, else false) and moves `p` behind
// them.  `magnitude` is exact unless `over` is set: the value passed
// 2^64 - 1, and the remaining digits are only stepped over.
bool read_digits(const char *&p, int base, unsigned long long &magnitude, bool &over) {
    if (digit_value(*p) >= base) return false;
    magnitude = 0;
    over = false;
    for (; digit_value(*p) < base; ++p) {
        const unsigned d = unsigned(digit_value(*p));
        if (magnitude > (~0ull - d) / unsigned(base)) over = true;
        if (!over) magnitude = magnitude * unsigned(base) + d;
    }
    return true;
}

NumberStatus unsigned_prefix(const char *text, int base, uint64_t &value, const char *&end, int &used_base) {
    const char *p = text;
    used_base = settle_base(p, base);
    unsigned long long magnitude = 0;
    bool over = false;
    if (!read_digits(p, used_base, magnitude, over)) return NumberStatus::not_a_number;
    end = p;
    if (over) return NumberStatus::out_of_range;
    value = magnitude;
    return NumberStatus::ok;
}

}  // namespace

NumberStatus parse_integer_prefix(const char *text, int base, long long min, long long max,
                                  long long &value, const char *&end) {
    const char *p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    base = settle_base(p, base);
    unsigned long long magnitude = 0;
    bool over = false;
    if (!read_digits(p, base, magnitude, over)) return NumberStatus::not_a_number;
    end = p;
    // Compared as magnitudes, so that no conversion overflows; a negative
    // number where `min` is not negative is out of range (not a wrapped-around
    // large value), and -2^63 is the one value whose magnitude is 2^63.
    constexpr unsigned long long top = 1ull << 63;
    if (negative) {
        const unsigned long long limit = min < 0 ? 0ull - (unsigned long long)min : 0;
        if (over || magnitude > limit) return NumberStatus::out_of_range;
        value = magnitude == top ? min : -(long long)magnitude;
    } else {
        if (over || magnitude >= top) return NumberStatus::out_of_range;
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

NumberStatus parse_unsigned(const char *text, int base, uint64_t min, uint64_t max, uint64_t &value) {
    const char *end = text;
    uint64_t v = 0;
    int used_base = 0;
    NumberStatus s = unsigned_prefix(text, base, v, end, used_base);
    if (s != NumberStatus::not_a_number && *end != '\0') return NumberStatus::not_a_number;
    if (s == NumberStatus::ok && (v < min || v > max)) s = NumberStatus::out_of_range;
    if (s == NumberStatus::ok) value = v;
    return s;
}

NumberStatus parse_size(const char *text, uint64_t min, uint64_t max, uint64_t &value) {
    const char *end = text;
    uint64_t v = 0;
    int base = 0;
    NumberStatus s = unsigned_prefix(text, decimal_or_hex, v, end, base);
    if (s == NumberStatus::not_a_number) return s;
    unsigned shift = 0;
    if (*end != '\0') {
        // A unit follows the decimal digits: one letter, then nothing, "B"
        // or "iB".
        static const char units[] = "kKmMgG";
        const char *unit = base == 10 ? std::strchr(units, *end) : nullptr;
        if (!unit) return NumberStatus::not_a_number;
        const char *rest = end + 1;
        if (std::strcmp(rest, "") != 0 && std::strcmp(rest, "B") != 0 && std::strcmp(rest, "iB") != 0)
            return NumberStatus::not_a_number;
        shift = 10u * unsigned(1 + (unit - units) / 2);
    }
    if (s == NumberStatus::ok && v > (~uint64_t(0) >> shift)) s = NumberStatus::out_of_range;
    if (s == NumberStatus::ok && ((v << shift) < min || (v << shift) > max)) s = NumberStatus::out_of_range;
    if (s == NumberStatus::ok) value = v << shift;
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
