// The coding is chosen by trial among the side coder (order 1 through the
// arithmetic coder, more from level 7; the only one that takes more than
// QMODEL_MAX_SYMBOLS distinct bytes) and the shapes of the quality model
// (quals_model.h): each candidate codes the qualities of the first reads
// (about kSampleSize of them) and the smallest codes the whole stream;
// from level kQualsAllLevel on each candidate codes the whole stream.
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

constexpr int kQualsAllLevel = 7;
constexpr size_t kSampleSize = size_t(1) << 18;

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
    const bool all = level >= kQualsAllLevel;
    // The reads of the trial: all of them, or the first kSampleSize
    // qualities' worth.
    size_t trial_count = count, trial_size = size;
    if (!all) {
        trial_size = 0;
        for (trial_count = 0; trial_count < count && trial_size < kSampleSize; ++trial_count)
            trial_size += lengths[trial_count];
    }
    const uint64_t room = uint64_t(quals_bound(size, count));
    uint8_t *scratch = static_cast<uint8_t *>(alloc_bytes(room));
    if (!scratch) return 0;
    // The side coder on the same qualities, then each shape of the model.
    size_t best_size = side(quals, trial_size, level, scratch, size_t(room));
    const Candidate *best = nullptr;
    if (all && best_size && best_size <= cap) std::memcpy(out, scratch, best_size);
    for (const Candidate &c : kCandidates) {
        const size_t k = model(quals, trial_size, lengths, trial_count, c, scratch, size_t(room));
        if (k && (!best_size || k < best_size)) {
            best = &c;
            best_size = k;
            if (all && k <= cap) std::memcpy(out, scratch, k);
        }
    }
    if (!all) {
        best_size = best ? model(quals, size, lengths, count, *best, out, cap) : side(quals, size, level, out, cap);
    } else if (best_size > cap) {
        best_size = 0;
    }
    std::free(scratch);
    return best_size;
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
