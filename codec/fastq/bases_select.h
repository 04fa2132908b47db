// How the encoder chooses: the level from which the context model is
// tried, and its shape.
#pragma once

#include <cstdint>

#include "fastq/bases_model.h"

namespace tessaloom::fastq {

// Below this level only the packing (and storing) is tried: some 500 MB/s
// to encode and 1 GB/s to decode, against the model's 5 to 9 MB/s.
inline constexpr int BASES_MODEL_LEVEL = 3;
// Fewer bases than this are packed: the model has no time to learn.
inline constexpr uint64_t BASES_MODEL_MIN = 64;

// Orders 6, 11 and 14 at every level (the best of some twenty triples on
// the corpus reads: higher orders lose more on reads of low coverage than
// they gain on repeats); the tables grow with the level:
// 2^20 contexts (8 MiB) at levels 3 and 4, 2^22 (32 MiB) from 5 on, where a
// block of some million bases or more gains 3 to 9 % from the room, at
// half the speed (the larger tables miss the processor's caches and
// address translation buffers on nearly every base).
inline ModelShape select_shape(int level) {
    ModelShape shape{{6, 11, 14}, uint8_t(level >= 5 ? 22 : 20)};
    return shape;
}

}  // namespace tessaloom::fastq
