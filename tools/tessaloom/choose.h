// Automatic codec choice: per block, a codec and flags from a cheap look at
// the bytes, and the candidate list an exhaustive search would try.
#pragma once

#include <cstdint>
#include <vector>

#include "block_codec.h"

namespace tsl {

// What the look at a block measures.  Entropies are in bits per byte.
struct BlockStats {
    uint32_t n = 0;
    int symbols = 0;        // distinct byte values
    double h0 = 0;          // order-0 entropy
    double h1 = 0;          // order-1 (previous byte) conditional entropy, on a sample
    uint32_t sampled = 0;   // pairs counted for h1
    int contexts = 0;       // previous-byte values seen in the sample
    int pairs = 0;          // distinct (previous, current) pairs in the sample
    double runs = 0;        // fraction of bytes equal to the one before
    double stride_h0[2] = {0, 0};  // mean order-0 entropy of the 2 and 4 byte columns
};

// The order-1 counters measure_block() fills, kept by its caller across
// blocks (one per worker thread): a fresh 512 KB table per block would be
// mapped and faulted in page by page each time, a cost of the order of the
// counting.  Sized by measure_block() itself (two tables of 65536), and
// left all zero by it.
using Order1Counts = std::vector<uint32_t>;

BlockStats measure_block(const uint8_t *in, uint32_t n, Order1Counts &o1);
inline BlockStats measure_block(const uint8_t *in, uint32_t n) {
    Order1Counts o1;
    return measure_block(in, n, o1);
}

// The choice for a block (n >= 1) from its statistics.
Spec choose_from_stats(const BlockStats &s);
inline Spec choose_auto(const uint8_t *in, uint32_t n, Order1Counts &o1) {
    return choose_from_stats(measure_block(in, n, o1));
}
inline Spec choose_auto(const uint8_t *in, uint32_t n) { return choose_from_stats(measure_block(in, n)); }

// Every codec and flag combination the choice picks among; the exhaustive
// search codes a block with each and keeps the smallest.
const std::vector<Spec> &auto_candidates();

}  // namespace tsl
