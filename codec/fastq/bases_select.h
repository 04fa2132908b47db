// How the encoder chooses: the level from which the context model is
// tried, and its shape.
#pragma once

#include <cstdint>

#include "fastq/bases_fast.h"
#include "fastq/bases_model.h"

namespace tessaloom::fastq {

// Below this level only the packing (and storing) is tried: some 500 MB/s
// to encode and 1 GB/s to decode.  From BASES_FAST_LEVEL the counting
// model is tried (bases_fast.h), from BASES_MODEL_LEVEL the mixing model
// instead (bases_model.h: a tenth of the speed, 5 to 9 MB/s, for 10 to 20 %
// fewer bytes).
inline constexpr int BASES_FAST_LEVEL = 3;
inline constexpr int BASES_MODEL_LEVEL = 7;
// Fewer bases than this are packed: the model has no time to learn.
inline constexpr uint64_t BASES_MODEL_MIN = 64;

// Orders 6, 11 and 14 at every level (the best of some twenty triples on
// the corpus reads: higher orders lose more on reads of low coverage than
// they gain on repeats); the tables grow with the level:
// 2^22 contexts (32 MiB a table) at every level that uses it: a block of
// some million bases or more gains 3 to 9 % from the room over 2^20.
inline ModelShape select_shape(int) {
    ModelShape shape{{6, 11, 14}, 22};
    return shape;
}

// Order 12 (of 10 to 16 on the corpus reads: 11 and 13 are within 2.5 %
// either way, 16 loses 1 to 12 %, most on reads of high coverage) with reverse complements (a
// fifth fewer bytes on reads of high coverage, for about a third of the
// time).  The table is what trades speed for size: up to 2^20 slots
// (4 MiB) at level 3, 2^21 at 4, 2^22 at 5, 2^24 (64 MiB) from 6.  A
// table past some 8 MiB misses the caches on nearly every base, and a
// fresh one costs the kernel's zeroing of its pages (a fifth of a
// one-block decode at 16 MiB); a table smaller than twice the block's
// bases costs 4 to 10 % in collisions at the low levels, 1 to 1.5 % at 5
// against 6 on blocks of 8 MiB (2^22 slots against 2^23).
// At level 5 a block of REVERSE_TRIAL_MIN coded bases or more learns the
// reverse complements only where a trial on its first sixteenth shows them
// saving at least 1 %: on reads of one strand or of low coverage they save
// 0 to 2 % (NovaSeq 0.4 %, ERR127302 2 %; on the nanopore reads they cost
// 0.9 %) for a fifth of the decoding time, on reads of both strands at high
// coverage a fifth of the bytes (HiSeqX, whose first sixteenth already
// shows 9 %).  A smaller sample says too little (a sixteenth of a block
// shows the overlaps that the whole block has only once it holds some
// hundred thousand bases), so smaller blocks always learn them, as level 6
// does.  The trial costs some 15 % of the block's coding time.
inline constexpr int REVERSE_TRIAL_LEVEL = 5;
inline constexpr uint64_t REVERSE_TRIAL_MIN = uint64_t(1) << 21;
inline constexpr uint64_t REVERSE_TRIAL_SHARE = 16;
inline constexpr uint64_t REVERSE_TRIAL_PERCENT = 99;

inline FastShape select_fast_shape(int level) {
    const uint8_t bits = level >= 6 ? 24 : level == 5 ? 22 : level == 4 ? 21 : 20;
    FastShape shape{12, bits, FAST_LEARN_REVERSE};
    return shape;
}

}  // namespace tessaloom::fastq
