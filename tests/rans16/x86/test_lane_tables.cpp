// The lane permutation tables of the vector kernels, checked against what
// the renormalisation needs from them: applying a row must move exactly the
// words of the emitting lanes, in lane order, and nothing else.
#include <gtest/gtest.h>

#include <cstring>

#include "rans16/x86/lane_tables.h"

using namespace tessaloom::x86;

namespace {

// Encoder: permuting lanes by the compaction row of m must leave, in the top
// popcount(m) positions, the set lanes of m in increasing order; so a store
// ending at the word pointer keeps exactly the emitting lanes' words.
TEST(Rans16SimdTables, CompactionPutsEmittingLanesOnTopInOrder) {
    for (uint32_t m = 0; m < 256; m++) {
        const LaneRow8 &row = kCompaction[m];
        const int k = lane_popcount(m);
        std::vector<uint32_t> want, got;
        for (uint32_t i = 0; i < 8; i++)
            if (m >> i & 1) want.push_back(i);
        for (int i = 8 - k; i < 8; i++) got.push_back(row[i]);
        EXPECT_EQ(got, want) << "mask " << m;
        for (int i = 0; i < 8 - k; i++) EXPECT_EQ(row[i], kLaneFiller) << "mask " << m;
    }
    // Mask 0 moves the pointer by nothing and keeps no lane; 0xFF keeps all
    // eight in order (16 bytes).
    EXPECT_EQ(lane_popcount(0), 0);
    EXPECT_EQ(lane_popcount(0xFF), 8);
    EXPECT_EQ(kCompaction[0xFF], (LaneRow8{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kCompaction[0x81], (LaneRow8{9, 9, 9, 9, 9, 9, 0, 7}));
}

// Decoder: lane i of mask m receives word popcount(m below i); the rows of
// all masks together read each word at most once and only words 0..k-1.
TEST(Rans16SimdTables, ExpansionHandsOutConsecutiveWords) {
    for (uint32_t m = 0; m < 256; m++) {
        const LaneRow8 &row = kExpansion[m];
        uint32_t next = 0;
        for (uint32_t i = 0; i < 8; i++) {
            if (m >> i & 1)
                EXPECT_EQ(row[i], next++) << "mask " << m << " lane " << i;
            else
                EXPECT_EQ(row[i], kLaneFiller) << "mask " << m << " lane " << i;
        }
        EXPECT_EQ(int(next), lane_popcount(m));
    }
    EXPECT_EQ(kExpansion[0xFF], (LaneRow8{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kExpansion[0xA0], (LaneRow8{9, 9, 9, 9, 9, 0, 9, 1}));
}

// The encoder's compaction and the decoder's expansion are inverse on the
// set lanes: the word the encoder stores for lane i is the one handed back
// to lane i.
TEST(Rans16SimdTables, CompactionAndExpansionAreInverse) {
    for (uint32_t m = 0; m < 256; m++) {
        const int k = lane_popcount(m);
        for (uint32_t i = 0; i < 8; i++) {
            if (!(m >> i & 1)) continue;
            uint32_t word = kExpansion[m][i];            // position among the kept words
            EXPECT_EQ(kCompaction[m][8 - k + word], i);  // the lane stored there
        }
    }
}

// The SSE4.1 byte shuffle, applied to four widened words, gives lane i the
// word of its rank and zeroes every clear lane.
TEST(Rans16SimdTables, Sse4ShuffleMovesWidenedWords) {
    uint8_t table[16][16];
    build_sse4_shuffle(table);
    const uint32_t words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    uint8_t src[16];
    std::memcpy(src, words, 16);
    for (uint32_t m = 0; m < 16; m++) {
        uint8_t dst[16];
        for (int b = 0; b < 16; b++) dst[b] = (table[m][b] & 0x80) ? 0 : src[table[m][b] & 15];
        uint32_t lanes[4];
        std::memcpy(lanes, dst, 16);
        uint32_t next = 0;
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(lanes[i], (m >> i & 1) ? words[next++] : 0u) << "mask " << m << " lane " << i;
    }
    EXPECT_EQ(table[0][0], 0x80);
    EXPECT_EQ(table[0][3], 0x83);
    EXPECT_EQ(table[0xF][15], 15);
}

}  // namespace
