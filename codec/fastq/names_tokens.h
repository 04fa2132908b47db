// Tokens of a read name: where one ends, whether it is a number, and the
// decimal form of a number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fastq/names_format.h"

namespace tessaloom::fastq {

enum CharClass : uint8_t { CLASS_OTHER = 0, CLASS_DIGIT = 1, CLASS_LETTER = 2 };

inline CharClass char_class(uint8_t c) {
    if (uint8_t(c - '0') < 10) return CLASS_DIGIT;
    if (uint8_t((c | 0x20) - 'a') < 26) return CLASS_LETTER;
    return CLASS_OTHER;
}

// Length of the token that starts at s[0] of s[0..n), n > 0: the run of
// digits or of letters it begins, or the one other byte.
inline size_t token_length(const uint8_t *s, size_t n) {
    const CharClass c = char_class(s[0]);
    if (c == CLASS_OTHER) return 1;
    size_t i = 1;
    while (i < n && char_class(s[i]) == c) ++i;
    return i;
}

// True when s[0..n) is the decimal form of a number token (see
// NAMES_NUM_DIGITS), with its value in *value; s[0..n) is one token.
inline bool number_token(const uint8_t *s, size_t n, uint32_t *value) {
    if (char_class(s[0]) != CLASS_DIGIT || n > NAMES_NUM_DIGITS || (s[0] == '0' && n > 1)) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + uint32_t(s[i] - '0');
    *value = v;
    return true;
}

// Number of decimal digits of v < NAMES_NUM_LIMIT.
inline size_t decimal_length(uint32_t v) {
    size_t n = 1;
    for (uint32_t t = 10; n < NAMES_NUM_DIGITS && v >= t; t *= 10) ++n;
    return n;
}

// Writes the decimal_length(v) digits of v at dst.
inline void put_decimal(uint8_t *dst, size_t digits, uint32_t v) {
    for (size_t i = digits; i-- > 0; v /= 10) dst[i] = uint8_t('0' + v % 10);
}

}  // namespace tessaloom::fastq
