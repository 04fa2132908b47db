// The layout of the base stream (docs/formats/fastq-bases.md describes it
// byte by byte): the constants both sides read, and the map from bytes to
// the 2-bit base codes.
#pragma once

#include <cstdint>

namespace tessaloom::fastq {

inline constexpr uint8_t BASES_VERSION = 1;

// The method byte: how the 2-bit codes of the bases are stored.
enum BasesMethod : uint8_t {
    BASES_STORED = 0,  // every byte as it is, no run lists
    BASES_PACKED = 1,  // run lists, then four codes per byte
    BASES_MODEL = 2,   // run lists, three orders, then the mixed context model
};

// Version, method.
inline constexpr uint32_t BASES_HEADER = 2;

// Whether a block of n bytes is too large for the stream's 32-bit varints.
// A function of a 64-bit value, so that on a target whose size_t has 32
// bits the test is simply false rather than a comparison the compiler
// flags as always false.
inline bool block_too_large(uint64_t n) { return n > UINT32_MAX; }

// A (0), C (1), G (2), T (3), in either case; 4 for every other byte.
struct BaseCodes {
    uint8_t code[256];
};
constexpr BaseCodes make_base_codes() {
    BaseCodes t{};
    for (int b = 0; b < 256; b++) t.code[b] = 4;
    const char upper[] = "ACGT", lower[] = "acgt";
    for (int s = 0; s < 4; s++) {
        t.code[uint8_t(upper[s])] = uint8_t(s);
        t.code[uint8_t(lower[s])] = uint8_t(s);
    }
    return t;
}
inline constexpr BaseCodes BASE_CODES = make_base_codes();

inline uint32_t base_code(uint8_t b) { return BASE_CODES.code[b]; }

inline constexpr uint8_t BASE_LETTER[4] = {'A', 'C', 'G', 'T'};

inline bool is_lower_base(uint8_t b) { return b == 'a' || b == 'c' || b == 'g' || b == 't'; }

}  // namespace tessaloom::fastq
