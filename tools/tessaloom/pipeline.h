// Streams through the framed format: compression of any input into one
// frame, decompression (or testing, or listing) of one or more frames.
// Blocks are coded by `threads` workers; at most 4 x threads blocks are in
// flight, so memory stays near 4 x threads x (block size + coded size)
// whatever the input size.  Output is written in block order and is the same
// for every thread count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "block_codec.h"
#include "frame.h"
#include "levels.h"

namespace tsl {

struct EncodeSettings {
    uint32_t block_size = kDefaultBlockSize;
    int threads = 1;
    bool automatic = true;  // choose per block at `level` (levels.h); else `spec` for every block
    Spec spec;
    int level = kDefaultLevel;
};

struct Totals {
    uint64_t raw = 0;     // uncompressed bytes
    uint64_t framed = 0;  // framed bytes
    uint64_t blocks = 0;
};

// Called after each block with the totals so far (from the calling thread).
using ProgressFn = std::function<void(const Totals &)>;
// Called for each block record by list mode: index from 0 over all frames,
// byte offset of the record in the stream.
using ListFn = std::function<void(uint64_t index, uint64_t offset, const BlockRecord &)>;

// Reads `in` to its end and writes one frame to `out`.  Returns an empty
// text on success, else the failure ("read error: ...", "write error: ...").
std::string compress_stream(std::FILE *in, std::FILE *out, const EncodeSettings &settings,
                            const ProgressFn &progress, Totals &totals);

enum class DecodeMode { decode, test, list };

// Reads frames from `in` to its end.  decode: writes the bytes to `out`;
// test: decodes and checks without writing; list: checks the records only
// (no payload decoding), calling `list` for each block.  Returns an empty
// text on success, else what is wrong, naming the block and its offset.
std::string decompress_stream(std::FILE *in, std::FILE *out, DecodeMode mode, int threads,
                              const ProgressFn &progress, const ListFn &list, Totals &totals);

}  // namespace tsl
