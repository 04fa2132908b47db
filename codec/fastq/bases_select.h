// How the encoder chooses: the level from which the context model is
// tried, and its three orders.
#pragma once

#include <cstdint>

#include "fastq/bases_model.h"

namespace tessaloom::fastq {

// Below this level only the packing (and storing) is tried: some
// 1 GB/s against the model's tens of MB/s.
inline constexpr int BASES_MODEL_LEVEL = 3;
// Fewer bases than this are packed: the model has no time to learn.
inline constexpr uint64_t BASES_MODEL_MIN = 64;

inline void select_orders(int level, uint64_t nsym, uint8_t order[BASES_TABLES]) {
    (void)level;
    (void)nsym;
    order[0] = 6;
    order[1] = 12;
    order[2] = 20;
}

}  // namespace tessaloom::fastq
