// The eight lanes of the fast model's decoder in one vector register each:
// the entry point of the AVX2 kernel (x86/lanes_avx2.cpp) and the plain
// arrays it takes its states from and returns them to; and the
// reverse-complement pass over codes in AVX2 (x86/learn_avx2.cpp).
//
// The kernel runs whole rounds exactly as the scalar steps would, lane 0
// to lane 7, with two differences of form only: a history is kept in its
// low 32 bits (orders up to FAST_VECTOR_ORDER_MAX, whose contexts use no
// more), and the coders' input is an offset into one buffer with
// FAST_VECTOR_PAD readable bytes past the lanes' ends.  A round in which
// two lanes would touch one slot depends on their order, so the kernel
// stops before it and the caller codes that round one lane after another.
// A lane that needs a byte past its end is marked damaged and kept at its
// end, as the scalar decoder is; the stream is then refused either way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/arch.h"
#include "fastq/bases_fast.h"
#include "fastq/bases_lanes.h"

namespace tessaloom::fastq {

inline constexpr uint32_t FAST_VECTOR_LANES = 8;
static_assert(FAST_LANE_COUNT == FAST_VECTOR_LANES, "one lane per 32-bit element of a 256-bit register");
inline constexpr uint32_t FAST_VECTOR_ORDER_MAX = 16;
inline constexpr uint32_t FAST_VECTOR_PAD = 4;

struct LaneVectors {
    uint32_t hist[FAST_VECTOR_LANES];
    uint32_t next[FAST_VECTOR_LANES];
    uint32_t after[FAST_VECTOR_LANES];
    uint32_t code[FAST_VECTOR_LANES];
    uint32_t range[FAST_VECTOR_LANES];
    uint32_t in[FAST_VECTOR_LANES];   // offset of the lane's next byte
    uint32_t end[FAST_VECTOR_LANES];  // offset of the lane's end
    uint32_t damaged[FAST_VECTOR_LANES];
};

#ifdef TESSALOOM_X86
// Decodes up to `rounds` rounds, lane j's base of round i going to
// out[j][i]; returns the rounds done, fewer when the next round has two
// lanes on one slot.  Only on processors with AVX2 (cpu_avx2_capable), for
// shapes of order FAST_VECTOR_ORDER_MAX or less.
uint32_t fast_lanes_rounds_avx2(const FastModel &m, LaneVectors *v, const uint8_t *base, uint8_t *const *out,
                                uint32_t rounds);

// fast_learn_reverse over n codes (values 0..3, no exceptions), with the
// same updates in the same order; same conditions.
void fast_learn_codes_avx2(const FastModel &m, const uint8_t *codes, size_t n);
#endif

}  // namespace tessaloom::fastq
