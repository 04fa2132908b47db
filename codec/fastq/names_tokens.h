// Tokens of a read name: where one ends, whether it is a number, and the
// decimal form of a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fastq/names_format.h"

namespace tessaloom::fastq {

enum CharClass : uint8_t { CLASS_OTHER = 0, CLASS_DIGIT = 1, CLASS_LETTER = 2 };

// The class of every byte value, one table look-up per byte of a name.
struct CharClassTable {
    CharClass of[256];
    constexpr CharClassTable() : of() {
        for (unsigned c = 0; c < 256; ++c)
            of[c] = c - '0' < 10 ? CLASS_DIGIT : (c | 0x20) - 'a' < 26 ? CLASS_LETTER : CLASS_OTHER;
    }
};
inline constexpr CharClassTable CHAR_CLASSES;

inline CharClass char_class(uint8_t c) { return CHAR_CLASSES.of[c]; }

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

// A token of a name: where its bytes are in the text of all names and, for
// a number token, its value.
struct Token {
    size_t offset;
    uint32_t length;
    uint32_t value;
    bool number;
};

// Cuts the name text[start..start+n) into tokens at tok[0..k), returns k
// (at most NAMES_MAX_TOKENS).  Past position NAMES_REST_POSITION - 1 the
// rest of the name is one token.  The decoder rebuilds the tokens of a
// decoded name with this same cut, so encoder and decoder compare a name
// with exactly the same tokens.
inline unsigned tokenise_name(const uint8_t *text, size_t start, size_t n, Token *tok) {
    const uint8_t *s = text + start;
    unsigned k = 0;
    size_t i = 0;
    while (i < n && k < NAMES_REST_POSITION) {
        const size_t len = token_length(s + i, n - i);
        Token &t = tok[k++];
        t.offset = start + i;
        t.length = uint32_t(len);
        t.value = 0;
        t.number = number_token(s + i, len, &t.value);
        i += len;
    }
    if (i < n) tok[k++] = Token{start + i, uint32_t(n - i), 0, false};
    return k;
}

// Whether a[0..n) and b[0..n) hold the same bytes; names' tokens are
// mostly a few bytes long, shorter than a library call is worth.
inline bool same_bytes(const uint8_t *a, const uint8_t *b, size_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace tessaloom::fastq
