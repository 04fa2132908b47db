// Timing one codec entry over the blocks of one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec_entry.h"

namespace compare {

// By default every input is cut into blocks of this many bytes (the 4x16
// block size), and every codec works on the same blocks.
constexpr size_t BLOCK_BYTES = 1062928;

struct Block {
    const uint8_t *data;
    size_t size;
};
std::vector<Block> cut_blocks(const std::vector<uint8_t> &data, size_t block_bytes);

struct Measured {
    bool ok = false;        // every block encoded and decoded back to the same bytes
    std::string failure;    // why not, when !ok
    size_t in_bytes = 0;    // sum of the block sizes
    size_t out_bytes = 0;   // sum of the encoded sizes
    double ratio = 0;       // in_bytes / out_bytes
    double enc_mbs = 0;     // median encode speed, 10^6 input bytes per second
    double dec_mbs = 0;     // median decode speed, 10^6 output bytes per second
};

// For every row: encodes and decodes every block once to check the round
// trip, then times `passes` passes of each direction, the rows interleaved
// within each pass.  A pass repeats the blocks until it has covered at least
// `min_pass_bytes`, so small inputs are not timed below the clock's
// resolution; speeds are the median pass.
std::vector<Measured> measure(const std::vector<const CodecEntry *> &rows,
                              const std::vector<Block> &blocks, int passes,
                              size_t min_pass_bytes);

}  // namespace compare
