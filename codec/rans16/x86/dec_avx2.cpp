// AVX2 decoders of the 32-way block format, orders 0 and 1, on the frame of
// dec_frame.h: the pieces both orders use, then each order's vector loop.
#include "rans16/x86/target.h"  // TESSALOOM_X86: this file is x86 code only
#ifdef TESSALOOM_X86
#include "rans16/kernels.h"
#include "rans16/x86/dec_frame.h"
#include "rans16/x86/lane_tables.h"
#include "rans16/x86/target.h"

namespace tessaloom::x86 {
namespace {

// ---------------------------------------------------------------- shared steps
//
// A slot entry is symbol | offset << 8 | frequency << fshift (fshift 20 for
// 12-bit tables, 18 for 10-bit ones), so one gather yields everything the
// update x = f * (x >> shift) + offset needs.
//
// Renormalisation of eight lanes: the lanes with x < 2^15 (compared as
// unsigned, like the scalar decoder, so hostile states >= 2^31 behave the
// same) form the mask m; the next eight words are widened to 32 bits and
// permuted by the expansion row of m, so that the r-th lane of the mask gets
// the r-th word; those lanes become x << 16 | word, and the word pointer
// moves by 2 * popcount(m).  Widening and permuting are done at once by a
// byte shuffle of the 16 bytes broadcast to both halves (kExpansionBytes).
// The load reads 16 bytes at the pointer, at most 64 bytes past the start
// of a step of four vectors.

TL_INLINE_AVX2 __m256i avx2_renorm(__m256i x, const uint8_t *&ptr) {
    __m256i low = _mm256_cmpeq_epi32(_mm256_min_epu32(x, TL_SPLAT(kLanes7FFF)), x);
    uint32_t m = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(low)));
    __m256i words = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(ptr)));
    __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kExpansionBytes[m].data()));
    __m256i w = _mm256_shuffle_epi8(words, row);  // zero outside the masked lanes
    ptr += 2 * _mm_popcnt_u32(m);
    return _mm256_blendv_epi8(x, _mm256_or_si256(_mm256_slli_epi32(x, 16), w), low);
}

// The low bytes of four vectors of eight 32-bit symbols, as 32 bytes in lane
// order (a0..a7 b0..b7 c0..c7 d0..d7).  The symbols must be below 256.
TL_INLINE_AVX2 __m256i avx2_pack_bytes(__m256i a, __m256i b, __m256i c, __m256i d) {
    // packus works inside 128-bit halves: bytes come out as
    // a0-3 b0-3 c0-3 d0-3 | a4-7 b4-7 c4-7 d4-7; the dword permute fixes it.
    __m256i ab = _mm256_packus_epi32(a, b), cd = _mm256_packus_epi32(c, d);
    __m256i bytes = _mm256_packus_epi16(ab, cd);
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Eight table entries by scalar loads: on some processors (AMD Zen 2/3)
// this is quicker than vpgatherdd, whose latency sits on the state chain.
// The indices leave the vector as 64-bit pairs where the target has 64-bit
// general registers, else one by one (32-bit x86).
TL_INLINE_AVX2 __m256i avx2_lookup8(const uint32_t *t, __m256i idx) {
    const __m128i lo = _mm256_castsi256_si128(idx), hi = _mm256_extracti128_si256(idx, 1);
#ifdef TESSALOOM_X86_64
    const uint64_t a = uint64_t(_mm_cvtsi128_si64(lo)), b = uint64_t(_mm_extract_epi64(lo, 1));
    const uint64_t c = uint64_t(_mm_cvtsi128_si64(hi)), d = uint64_t(_mm_extract_epi64(hi, 1));
    const __m128i rl = _mm_setr_epi32(int(t[uint32_t(a)]), int(t[a >> 32]), int(t[uint32_t(b)]), int(t[b >> 32]));
    const __m128i rh = _mm_setr_epi32(int(t[uint32_t(c)]), int(t[c >> 32]), int(t[uint32_t(d)]), int(t[d >> 32]));
#else
    const __m128i rl = _mm_setr_epi32(int(t[uint32_t(_mm_cvtsi128_si32(lo))]), int(t[uint32_t(_mm_extract_epi32(lo, 1))]),
                                      int(t[uint32_t(_mm_extract_epi32(lo, 2))]), int(t[uint32_t(_mm_extract_epi32(lo, 3))]));
    const __m128i rh = _mm_setr_epi32(int(t[uint32_t(_mm_cvtsi128_si32(hi))]), int(t[uint32_t(_mm_extract_epi32(hi, 1))]),
                                      int(t[uint32_t(_mm_extract_epi32(hi, 2))]), int(t[uint32_t(_mm_extract_epi32(hi, 3))]));
#endif
    return _mm256_inserti128_si256(_mm256_castsi128_si256(rl), rh, 1);
}

// ---------------------------------------------------------------- order 0
//
// Step b decodes output positions 32b .. 32b+31 with lanes 0..31 (four
// vectors of eight): gather each lane's slot entry at x mod 4096, emit the
// symbols, update x = f * (x >> 12) + offset, then renormalise the vectors
// in the order 0-7, 8-15, 16-23, 24-31, which is the scalar lane order, so
// the words are taken in the order the encoder laid them down.
//
// A step reads at most 64 bytes at the word pointer; the loop runs on the
// block while 64 bytes remain and then on the padded copy (dec_frame.h).
// The trailing n mod 32 positions are lookups with no update.

// Decodes blocks b .. while b < nblocks and 64 bytes remain before limit.
// Returns the next block; states and word pointer travel through memory.
TL_TARGET_AVX2 TL_NOINLINE uint32_t dec_o0_run(const uint32_t *slots, uint32_t st[32], const uint8_t **pptr,
                                               const uint8_t *limit, uint8_t *out, uint32_t b,
                                               uint32_t nblocks) {
    const uint8_t *ptr = *pptr;
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st + 8));
    __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st + 16));
    __m256i x3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st + 24));
    const __m256i slot_mask = TL_SPLAT(kLanesFFF), byte_mask = TL_SPLAT(kLanesFF);
    for (; b < nblocks && limit - ptr >= 64; b++) {
        __m256i e0 = avx2_lookup8(slots, _mm256_and_si256(x0, slot_mask));
        __m256i e1 = avx2_lookup8(slots, _mm256_and_si256(x1, slot_mask));
        __m256i e2 = avx2_lookup8(slots, _mm256_and_si256(x2, slot_mask));
        __m256i e3 = avx2_lookup8(slots, _mm256_and_si256(x3, slot_mask));
#define TL_O0_UPDATE(x, e)                                                                   \
    x = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(e, 20), _mm256_srli_epi32(x, 12)), \
                         _mm256_and_si256(_mm256_srli_epi32(e, 8), slot_mask))
        TL_O0_UPDATE(x0, e0);
        TL_O0_UPDATE(x1, e1);
        TL_O0_UPDATE(x2, e2);
        TL_O0_UPDATE(x3, e3);
#undef TL_O0_UPDATE
        x0 = avx2_renorm(x0, ptr);
        x1 = avx2_renorm(x1, ptr);
        x2 = avx2_renorm(x2, ptr);
        x3 = avx2_renorm(x3, ptr);
        __m256i sym = avx2_pack_bytes(_mm256_and_si256(e0, byte_mask), _mm256_and_si256(e1, byte_mask),
                                      _mm256_and_si256(e2, byte_mask), _mm256_and_si256(e3, byte_mask));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + size_t(b) * 32), sym);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st), x0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st + 8), x1);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st + 16), x2);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st + 24), x3);
    *pptr = ptr;
    return b;
}

// ---------------------------------------------------------------- order 1
//
// Lane k decodes segment k (positions k*w .. k*w + w - 1; lane 31 also the
// n mod 32 trailing bytes) in the context of its previous byte, starting in
// context 0.  A step decodes position i of all 32 segments: per vector of
// eight lanes, gather the packed entries at row(context) + (x AND mask),
// emit the symbols (which become the contexts), update x = f * (x >> shift)
// + offset, renormalise the vectors in lane order (above).
//
// kO1Steps steps are staged and transposed (dec_frame.h) so each segment
// gets whole 64-byte lines per stage.  A step loads at most 64 bytes at the
// word pointer, so the loop runs while 64 remain before limit: in the block,
// then in padded copies of its last words (dec_o1_drive).

// Decodes steps s .. steps - 1 into stage (one 32-byte row per step) while
// 64 bytes remain before limit; returns the step reached.
template <uint32_t Shift>
TL_TARGET_AVX2 TL_NOINLINE uint32_t dec_o1_stage(const uint32_t *table, uint32_t st[32], uint32_t ctx[32],
                                                 const uint8_t **pptr, const uint8_t *limit, uint8_t *stage,
                                                 uint32_t s, uint32_t steps) {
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

    for (; s < steps && limit - ptr >= 64; s++) {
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
    return dec_o1_drive(in, in_size, out, out_size,
                        [](DecFrameO1 &f, const uint8_t **ptr, const uint8_t *limit, uint32_t *ctx, uint32_t s,
                           uint32_t steps) {
                            return f.shift == 12 ? x86::dec_o1_stage<12>(f.table, f.state, ctx, ptr, limit, f.stage, s, steps)
                                                 : x86::dec_o1_stage<10>(f.table, f.state, ctx, ptr, limit, f.stage, s, steps);
                        });
}

#endif  // TESSALOOM_X86
