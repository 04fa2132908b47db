// Automatic codec choice: per block, a codec and flags from a cheap look at
// the bytes, and the candidate list an exhaustive search would try.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "frame/block_codec.h"

namespace tessaloom::frame {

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
// counting.  Two tables of 65536, all zero between calls.  An all-zero
// object is a valid empty one (arrays of them may come from calloc and call
// release() themselves).
class Order1Counts {
public:
    static constexpr size_t kCounters = 2 * 65536;
    Order1Counts() = default;
    ~Order1Counts() { release(); }
    Order1Counts(const Order1Counts &) = delete;
    Order1Counts &operator=(const Order1Counts &) = delete;
    // Allocates the zeroed tables once; false (and failed()) when memory is short.
    bool ensure() {
        if (!counts_) counts_ = static_cast<uint32_t *>(std::calloc(kCounters, sizeof(uint32_t)));
        failed_ = !counts_;
        return counts_ != nullptr;
    }
    uint32_t *data() { return counts_; }
    bool failed() const { return failed_; }
    void release() {
        std::free(counts_);
        counts_ = nullptr;
    }

private:
    uint32_t *counts_ = nullptr;
    bool failed_ = false;
};

// The statistics of a block.  Allocates the counters at the first call;
// when that fails, o1.failed() is set and the order-1 figures are those of
// order 0 (the caller then reports the shortage rather than use them).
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
constexpr size_t kCandidates = 20;
const std::array<Spec, kCandidates> &auto_candidates();

}  // namespace tessaloom::frame
