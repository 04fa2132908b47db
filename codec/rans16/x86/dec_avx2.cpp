// AVX2 decoders of the 32-way block format, orders 0 and 1, on the frame of
// dec_frame.h: each order's vector loop on the steps of avx2_steps.h.
#include "rans16/x86/target.h"  // TESSALOOM_X86: this file is x86 code only
#ifdef TESSALOOM_X86
#include "rans16/kernels.h"
#include "rans16/x86/avx2_steps.h"
#include "rans16/x86/dec_frame.h"
#include "rans16/x86/target.h"

namespace tessaloom::x86 {

// ---------------------------------------------------------------- order 0
//
// The step is avx2_o0_step (avx2_steps.h).  The loop runs on the block while
// 64 bytes remain and then on the padded copy (dec_frame.h).  The trailing
// n mod 32 positions are lookups with no update.

TL_TARGET_AVX2 TL_NOINLINE uint32_t dec_o0_run(const uint32_t *slots, uint32_t st[32], const uint8_t **pptr,
                                               const uint8_t *limit, uint8_t *out, uint32_t b,
                                               uint32_t nblocks) {
    const uint8_t *ptr = *pptr;
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st + 8));
    __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st + 16));
    __m256i x3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st + 24));
    for (; b < nblocks && limit - ptr >= 64; b++) avx2_o0_step(slots, x0, x1, x2, x3, ptr, out + size_t(b) * 32);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st), x0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st + 8), x1);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st + 16), x2);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st + 24), x3);
    *pptr = ptr;
    return b;
}

namespace {

// ---------------------------------------------------------------- order 1
//
// Lane k decodes segment k (positions k*w .. k*w + w - 1; lane 31 also the
// n mod 32 trailing bytes) in the context of its previous byte, starting in
// context 0.  A step decodes position i of all 32 segments: per vector of
// eight lanes, gather the packed entries at row(context) + (x AND mask),
// emit the symbols (which become the contexts), update x = f * (x >> shift)
// + offset, renormalise the vectors in lane order (above).
//
// 32 steps are staged and transposed (dec_frame.h) so each segment gets
// 32 consecutive bytes per store.  The vector loop runs while a whole stage
// fits in the segments and more than 64 bytes of the block remain before
// each step (a step loads at most 64); the rest is decoded with end-checked
// loads by the scalar tail (dec_frame.h), which finishes identically.

// Decodes up to 32 steps into stage (one 32-byte row per step) while more
// than 64 bytes remain before end; returns the steps done.
template <uint32_t Shift>
TL_TARGET_AVX2 TL_NOINLINE uint32_t dec_o1_stage(const uint32_t *table, uint32_t st[32], uint32_t ctx[32],
                                                 const uint8_t **pptr, const uint8_t *end, uint8_t *stage) {
    const uint8_t *ptr = *pptr;
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st + 8));
    __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st + 16));
    __m256i x3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st + 24));
    __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ctx));
    __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ctx + 8));
    __m256i c2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ctx + 16));
    __m256i c3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ctx + 24));
    const __m256i slot_mask = TL_SPLAT(Shift == 12 ? kLanesFFF : kLanes3FF), byte_mask = TL_SPLAT(kLanesFF);

    // One lane vector: entry, symbol (the next context), update, renormalise.
    // At 12 bits a stored frequency 0 is 4096, and a step with f = 4096
    // leaves the state as it is: 4096 * (x >> 12) + (x mod 4096) = x.
#define TL_O1_LANES(x, c)                                                                              \
    do {                                                                                               \
        __m256i e = avx2_lookup8(                                                                      \
            table, _mm256_add_epi32(_mm256_slli_epi32(c, Shift), _mm256_and_si256(x, slot_mask)));     \
        c = _mm256_and_si256(e, byte_mask);                                                            \
        __m256i f = _mm256_srli_epi32(e, Shift == 12 ? 20 : 18);                                       \
        __m256i xn = _mm256_add_epi32(_mm256_mullo_epi32(f, _mm256_srli_epi32(x, Shift)),              \
                                      _mm256_and_si256(_mm256_srli_epi32(e, 8), slot_mask));           \
        if (Shift == 12) xn = _mm256_blendv_epi8(xn, x, _mm256_cmpeq_epi32(f, _mm256_setzero_si256())); \
        x = avx2_renorm(xn, ptr);                                                                      \
    } while (0)

    uint32_t s = 0;
    for (; s < 32 && end - ptr > 64; s++) {
        TL_O1_LANES(x0, c0);
        TL_O1_LANES(x1, c1);
        TL_O1_LANES(x2, c2);
        TL_O1_LANES(x3, c3);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(stage + 32 * s), avx2_pack_bytes(c0, c1, c2, c3));
    }
#undef TL_O1_LANES
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st), x0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st + 8), x1);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st + 16), x2);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st + 24), x3);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(ctx), c0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(ctx + 8), c1);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(ctx + 16), c2);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(ctx + 24), c3);
    *pptr = ptr;
    return s;
}

}  // namespace
}  // namespace tessaloom::x86

using namespace tessaloom;

extern "C" uint8_t *rans16_dec_o0_avx2(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    const uint32_t nblocks = out_size / 32;
    return dec_o0_drive(in, in_size, out, out_size,
                        [nblocks](DecFrameO0 &f, const uint8_t **ptr, const uint8_t *limit, uint32_t b) {
                            return x86::dec_o0_run(f.slots, f.state, ptr, limit, f.out, b, nblocks);
                        });
}

extern "C" uint8_t *rans16_dec_o1_avx2(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return dec_o1_drive(in, in_size, out, out_size, [](DecFrameO1 &f, const uint8_t **ptr, uint32_t *ctx) {
        return f.shift == 12 ? x86::dec_o1_stage<12>(f.table, f.state, ctx, ptr, f.end, f.stage)
                             : x86::dec_o1_stage<10>(f.table, f.state, ctx, ptr, f.end, f.stage);
    });
}

#endif  // TESSALOOM_X86
