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

// What the input is taken to be (--format).
//   raw: bytes; blocks of the block size, each coded by the codec choice.
//   fastq: FASTQ text; blocks cut at record ends (block_reader.h), each
//     coded by the FASTQ transform where it takes it, else as raw.
//   automatic: fastq when the input starts with a whole FASTQ record (the
//     first block's worth is looked at) and no --codec is given, and then
//     each block keeps the smaller of the FASTQ transform and the codec
//     choice; else raw.
enum class Format { automatic, fastq, raw };

struct EncodeSettings {
    uint32_t block_size = kDefaultBlockSize;
    int threads = 1;
    bool automatic = true;  // choose per block at `level` (levels.h); else `spec` for every block
    Spec spec;
    int level = kDefaultLevel;
    Format format = Format::automatic;
    bool block_size_set = false;  // -B given: else FASTQ text gets kFastqBlockSize
};

struct Totals {
    uint64_t raw = 0;     // uncompressed bytes
    uint64_t framed = 0;  // framed bytes
    uint64_t blocks = 0;
    int fewest_threads = 0;  // decoding: the fewest threads a frame was given (memory limit)
};

// Called after each block with the totals so far (from the calling thread).
using ProgressFn = std::function<void(const Totals &)>;
// Called for each block record by list mode: index from 0 over all frames,
// byte offset of the record in the stream.
using ListFn = std::function<void(uint64_t index, uint64_t offset, const BlockRecord &)>;

// The stream a failure concerns, so that the caller can name it: the input
// (a read error, damaged data) or the output (a write error).
enum class FailedStream { none, input, output };

// Reads `in` to its end and writes one frame to `out`.  Returns an empty
// text on success, else the failure ("read error: ...", "write error: ..."),
// with `failed` (when given) set to the stream it concerns.
std::string compress_stream(std::FILE *in, std::FILE *out, const EncodeSettings &settings,
                            const ProgressFn &progress, Totals &totals, FailedStream *failed = nullptr);

enum class DecodeMode { decode, test, list };

// Memory decoding needs for frames of `block_size` on `threads` threads: a
// job in flight holds its coded bytes (less than a block) and its decoded
// block, and the window holds 4 jobs per thread (1 with one thread), so
// 2 x block size per job bounds it.  Measured peaks stay below: about 1.3 x
// block size per job at 16 MiB blocks.
uint64_t decode_memory(int threads, uint32_t block_size);
// The most threads, at most `threads`, whose decode_memory fits `limit`;
// 0 when not even one thread fits.
int threads_within(uint64_t limit, int threads, uint32_t block_size);

// Reads frames from `in` to its end.  decode: writes the bytes to `out`;
// test: decodes and checks without writing; list: checks the records only
// (no payload decoding), calling `list` for each block.  Returns an empty
// text on success, else what is wrong, naming the block and its offset
// (`failed` as for compress_stream).  Each frame header's block size is
// checked against `memory_limit` before any block of the frame is
// allocated: the frame is decoded on fewer threads when all of them would
// not fit (threads_within), and refused when one does not.  List mode
// decodes nothing and is not limited.
std::string decompress_stream(std::FILE *in, std::FILE *out, DecodeMode mode, int threads,
                              const ProgressFn &progress, const ListFn &list, Totals &totals,
                              FailedStream *failed = nullptr, uint64_t memory_limit = UINT64_MAX);

}  // namespace tsl
