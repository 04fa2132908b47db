// Streams through the framed format, between files: compression of any
// input into one frame, decompression (or testing, or listing) of one or
// more frames.  The frame itself is the library's (tessaloom/frame.h):
// blocks are coded by `threads` workers, at most 4 x threads blocks in
// flight, and the output is the same for every thread count.  This layer
// reads and writes the files and turns the outcome into the program's
// messages.
#pragma once

#include <tessaloom/frame.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "codec_choice.h"

namespace tsl {

constexpr int kMinLevel = TESSALOOM_FRAME_MIN_LEVEL;
constexpr int kMaxLevel = TESSALOOM_FRAME_MAX_LEVEL;
constexpr int kDefaultLevel = TESSALOOM_FRAME_DEFAULT_LEVEL;

// What the input is taken to be (--format; tessaloom_cstream_set_format).
enum class Format { automatic = TESSALOOM_FORMAT_AUTO, fastq = TESSALOOM_FORMAT_FASTQ, raw = TESSALOOM_FORMAT_RAW };

struct EncodeSettings {
    uint32_t block_size = TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE;
    int threads = 1;
    bool automatic = true;  // choose per block at `level`; else `spec` for every block
    Spec spec;
    int level = kDefaultLevel;
    Format format = Format::automatic;
    bool block_size_set = false;  // -B given: else FASTQ text gets 8 MiB blocks
};

struct Totals {
    uint64_t raw = 0;     // uncompressed bytes
    uint64_t framed = 0;  // framed bytes
    uint64_t blocks = 0;
    int fewest_threads = 0;  // decoding: the fewest threads a frame was given (memory limit)
};

// Called after blocks with the totals so far (from the calling thread).
using ProgressFn = std::function<void(const Totals &)>;
// Called for each block record by list mode, in stream order.
using ListFn = std::function<void(const tessaloom_block_info &)>;

// The stream a failure concerns, so that the caller can name it: the input
// (a read error, damaged data) or the output (a write error).
enum class FailedStream { none, input, output };

// Reads `in` to its end and writes one frame to `out`.  Returns an empty
// text on success, else the failure ("read error: ...", "write error: ..."),
// with `failed` (when given) set to the stream it concerns.
std::string compress_stream(std::FILE *in, std::FILE *out, const EncodeSettings &settings,
                            const ProgressFn &progress, Totals &totals, FailedStream *failed = nullptr);

enum class DecodeMode { decode, test, list };

// Reads frames from `in` to its end.  decode: writes the bytes to `out`;
// test: decodes and checks without writing; list: checks the records only
// (no payload decoding), calling `list` for each block.  Returns an empty
// text on success, else what is wrong, naming the block and its offset
// (`failed` as for compress_stream).  Each frame header's block size is
// checked against `memory_limit` before any block of the frame is
// allocated: the frame is decoded on fewer threads when all of them would
// not fit, and refused when one does not.  List mode decodes nothing and is
// not limited.
std::string decompress_stream(std::FILE *in, std::FILE *out, DecodeMode mode, int threads,
                              const ProgressFn &progress, const ListFn &list, Totals &totals,
                              FailedStream *failed = nullptr, uint64_t memory_limit = UINT64_MAX);

}  // namespace tsl
