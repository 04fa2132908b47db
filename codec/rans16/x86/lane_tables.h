// Lane permutation tables of the vector 32-way kernels.
//
// Every vector renormalisation works on an emit mask m taken straight from a
// lane comparison: bit i set means lane i of the vector writes (encoder) or
// takes (decoder) one 16-bit word.  The words of one vector are contiguous in
// the stream and in lane order, lowest lane at the lowest address, so moving
// them is one cross-lane permutation picked by m, and the word pointer moves
// by 2 * popcount(m).  The tables are generated here from their rules at
// compile time; nothing in them is typed by hand.
//
//   compaction (encoder, 8 lanes): row m holds 8 - popcount(m) fillers, then
//     the indices of the set bits of m in increasing order.  Permuting the
//     states by it puts the emitting lanes at the top, in lane order, so a
//     16-byte store that ends at the word pointer lays their words exactly
//     where coding lane 7 down to lane 0 one by one would.
//   expansion (decoder, 8 lanes): entry i of row m is the rank of lane i among
//     the set bits of m (popcount of the bits below it) when bit i is set,
//     else a filler: lane i receives the rank-th word after the pointer.
//   SSE4.1 shuffle (decoder, 4 lanes): the expansion rule as a byte shuffle of
//     four widened 32-bit words; a clear lane gets 0x80..0x83, which zero it.
//
// Fillers are don't-care positions; 9 is used (a permutation reads only its
// low three bits).
#pragma once

#include <array>
#include <cstdint>

namespace tessaloom::x86 {

// Filler index of unused table positions.
inline constexpr uint32_t kLaneFiller = 9;

constexpr int lane_popcount(uint32_t m) {
    int c = 0;
    for (; m; m &= m - 1) ++c;
    return c;
}

using LaneRow8 = std::array<uint32_t, 8>;

constexpr LaneRow8 compaction_row(uint32_t m) {
    LaneRow8 row{};
    int k = 8 - lane_popcount(m);
    for (int i = 0; i < k; ++i) row[i] = kLaneFiller;
    for (uint32_t i = 0; i < 8; ++i)
        if (m & (1u << i)) row[k++] = i;
    return row;
}

constexpr LaneRow8 expansion_row(uint32_t m) {
    LaneRow8 row{};
    for (uint32_t i = 0; i < 8; ++i)
        row[i] = (m >> i & 1) ? uint32_t(lane_popcount(m & ((1u << i) - 1))) : kLaneFiller;
    return row;
}

template <LaneRow8 (*Rule)(uint32_t)>
constexpr std::array<LaneRow8, 256> make_lane_table() {
    std::array<LaneRow8, 256> t{};
    for (uint32_t m = 0; m < 256; ++m) t[m] = Rule(m);
    return t;
}

// 32-byte rows, so one aligned 256-bit load fetches a row.
alignas(32) inline constexpr std::array<LaneRow8, 256> kCompaction = make_lane_table<compaction_row>();
alignas(32) inline constexpr std::array<LaneRow8, 256> kExpansion = make_lane_table<expansion_row>();

// The expansion table as 256-bit byte shuffles for AVX2: with the next 16
// bytes of words broadcast to both 128-bit halves, row m gives lane i the
// two bytes of word kExpansion[m][i] and zeroes its upper half, and zeroes
// the whole of every clear lane.  One in-half byte shuffle then does what
// widening and a cross-lane permutation would, with less latency.
using ByteRow32 = std::array<uint8_t, 32>;

constexpr ByteRow32 expansion_bytes_row(uint32_t m) {
    ByteRow32 row{};
    const LaneRow8 lanes = expansion_row(m);
    for (uint32_t i = 0; i < 8; i++) {
        const bool set = m >> i & 1;
        row[4 * i] = set ? uint8_t(2 * lanes[i]) : 0x80;
        row[4 * i + 1] = set ? uint8_t(2 * lanes[i] + 1) : 0x80;
        row[4 * i + 2] = row[4 * i + 3] = 0x80;
    }
    return row;
}

constexpr std::array<ByteRow32, 256> make_expansion_bytes() {
    std::array<ByteRow32, 256> t{};
    for (uint32_t m = 0; m < 256; ++m) t[m] = expansion_bytes_row(m);
    return t;
}

alignas(32) inline constexpr std::array<ByteRow32, 256> kExpansionBytes = make_expansion_bytes();

// Row m of the 4-lane SSE4.1 shuffle table.  The decoders build the whole
// table (16 rows of 16 bytes) on their stack at the start of each call.
inline void sse4_shuffle_row(uint32_t m, uint8_t row[16]) {
    for (uint32_t i = 0; i < 4; ++i) {
        bool set = m >> i & 1;
        uint32_t j = uint32_t(lane_popcount(m & ((1u << i) - 1)));
        for (uint32_t b = 0; b < 4; ++b)
            row[4 * i + b] = uint8_t(set ? 4 * j + b : 0x80 + b);
    }
}

inline void build_sse4_shuffle(uint8_t table[16][16]) {
    for (uint32_t m = 0; m < 16; ++m) sse4_shuffle_row(m, table[m]);
}

}  // namespace tessaloom::x86
