// Compression levels: how hard the program works to choose each block's
// codec and flags.  A level steers the encoder only; it is not stored, and
// every level's output decodes with any version that reads the frame.
//
//   1     4x16 order 0 or order 1 (order 1 where it saves a tenth), packing
//         of small alphabets: the fastest compression
//   2     + order 1 wherever it saves 1 %
//   3     + striping of 16- and 32-bit number columns
//   4     + run-length coding where nearly all bytes repeat (images, zeros)
//   5     + run-length coding where most bytes repeat (binned qualities,
//         JSON): the default
//   6     + run-length coding where a fifth of the bytes repeat
//   7     every 4x16 flag set tried, the smallest kept
//   8     7, and the adaptive arithmetic coder where it is 2 % smaller
//   9     every flag set of both codecs, the arithmetic coder kept where it
//         is 0.5 % smaller
//
// Levels 1 to 6 decide from a look at a sample of the block; 7 to 9 code the
// block several times.  Only 8 and 9 ever use the arithmetic coder.
//
// FASTQ blocks follow their own ladder.  Bases (codec/fastq/bases.h):
// packed at 1 and 2, the counting model at 3 to 6 (some 20 to 50 MB/s),
// the mixing model at 7 to 9 (5 to 9 MB/s, 10 to 25 % smaller).
// Qualities (codec/fastq/block_quals.h): static order-1 4x16 rANS at 1 to
// 6, the smallest of the side coder and the adaptive context model's
// shapes at 7 to 9 (0 to 12 % smaller, decoding several times slower).
// Names and lengths are coded the same way at every level.  Under the
// automatic format, levels 1 to 6 skip coding a FASTQ block as raw bytes
// when the transform is well below the text's order-1 size; 7 to 9 always
// compare.
#pragma once

#include <cstdint>

#include "common/buffer.h"
#include "frame/block_codec.h"
#include "frame/choose.h"

namespace tessaloom::frame {

constexpr int kMinLevel = TESSALOOM_FRAME_MIN_LEVEL;
constexpr int kMaxLevel = TESSALOOM_FRAME_MAX_LEVEL;
constexpr int kDefaultLevel = TESSALOOM_FRAME_DEFAULT_LEVEL;

// The choice for a block (n >= 1) at `level` (kMinLevel..kMaxLevel).  `o1`
// are the caller's order-1 counters (see Order1Counts); `scratch` receives
// trial encodings at levels 7 to 9 and holds nothing useful afterwards.
// When memory runs short the choice is not to be used: o1.failed() or
// scratch.failed() says so.
Spec choose_for_level(const uint8_t *in, uint32_t n, int level, Order1Counts &o1, ByteBuffer &scratch);

// The statistics levels 1 to 6 decide from: those of measure_block() on
// slices spread over the block (the whole block when it is small), with
// `n` the block's own length.
BlockStats measure_sample(const uint8_t *in, uint32_t n, Order1Counts &o1);

// The 4x16 choice of levels 1 to 6 from a block's statistics.
Spec choose_rans16_from_stats(const BlockStats &s, int level);

}  // namespace tessaloom::frame
