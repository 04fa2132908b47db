// Below level kQualsModelLevel the qualities go through the side coder's
// fast static path (4x16 rANS at order 1 with packing and runs): no trial, and a
// decoder that runs at table speed.  On the corpus it costs 0 to 12 % more
// quality bytes than the adaptive model, which the block's margin on the
// size targets absorbs.
//
// From kQualsModelLevel on the coding is chosen by trial among the side
// coder (every candidate it has at that level; the only one that takes
// more than QMODEL_MAX_SYMBOLS distinct bytes) and the shapes of the
// quality model (quals_model.h), each coding the whole stream.
//
// The candidates span what the corpus asks for: full-resolution short
// reads gain most from both previous qualities, binned ones from the
// position as well, and long reads with many quality values from the
// previous quality alone (more context only thins out what each table
// learns).
#include "fastq/block_quals.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "fastq/block_side.h"
#include "fastq/quals_model.h"

namespace tessaloom::fastq {

namespace {

constexpr int kQualsModelLevel = 7;

struct Candidate {
    uint32_t q2_levels, q3_levels, positions;
};
constexpr uint32_t kAll = QMODEL_MAX_SYMBOLS + 1;  // every level there is
constexpr Candidate kCandidates[] = {{kAll, 1, 1}, {kAll, 1, 8}, {kAll, kAll, 8}, {8, 1, 1}, {1, 1, 1}};

size_t side(const uint8_t *quals, size_t size, int level, uint8_t *out, size_t cap) {
    if (cap < 2) return 0;
    out[0] = QUALS_SIDE;
    const size_t k = side_encode(quals, size, level, out + 1, cap - 1);
    return k ? k + 1 : 0;
}

size_t model(const uint8_t *quals, size_t size, const uint32_t *lengths, size_t count, const Candidate &c,
             uint8_t *out, size_t cap) {
    if (cap < 2 || size == 0) return 0;
    out[0] = QUALS_MODEL;
    const QualsShape shape = quals_shape(size, count, c.q2_levels, c.q3_levels, c.positions);
    const size_t k = quals_model_encode(quals, size, lengths, count, shape, out + 1, cap - 1);
    return k ? k + 1 : 0;
}

}  // namespace

size_t quals_bound(size_t size, size_t) {
    const size_t a = side_bound(size), b = quals_model_bound(size);
    return (a > b ? a : b) + 1;
}

size_t encode_quals(const uint8_t *quals, size_t size, const uint32_t *lengths, size_t count, int level,
                    uint8_t *out, size_t cap) {
    if (level < kQualsModelLevel) {
        if (cap < 2) return 0;
        out[0] = QUALS_SIDE;
        const size_t k = side_encode_fast(quals, size, out + 1, cap - 1);
        return k ? k + 1 : 0;
    }
    const uint64_t room = uint64_t(quals_bound(size, count));
    uint8_t *scratch = static_cast<uint8_t *>(alloc_bytes(room));
    if (!scratch) return 0;
    // The side coder, then each shape of the model; the smallest so far
    // sits in out.
    size_t best_size = side(quals, size, level, scratch, size_t(room));
    if (best_size && best_size <= cap) std::memcpy(out, scratch, best_size);
    for (const Candidate &c : kCandidates) {
        const size_t k = model(quals, size, lengths, count, c, scratch, size_t(room));
        if (k && (!best_size || k < best_size)) {
            best_size = k;
            if (k <= cap) std::memcpy(out, scratch, k);
        }
    }
    std::free(scratch);
    return best_size <= cap ? best_size : 0;
}

bool decode_quals(const uint8_t *in, size_t n, const uint32_t *lengths, size_t count, size_t size, uint8_t *quals) {
    if (n < 1) return false;
    switch (in[0]) {
    case QUALS_SIDE: return side_decode(in + 1, n - 1, quals, size);
    case QUALS_MODEL: return size > 0 && quals_model_decode(in + 1, n - 1, lengths, count, size, quals);
    default: return false;
    }
}

}  // namespace tessaloom::fastq
