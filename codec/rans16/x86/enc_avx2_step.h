// One AVX2 coding step of eight encoder lanes (read enc_avx2.cpp first).
//
// The lanes' SymbolCoder records (four 32-bit words each: limit, recip,
// bias, comp_freq | recip_shift << 16) are loaded as 128-bit rows and
// transposed into one vector per field.  Then, as in the scalar step:
//   renormalise: lanes with x >= limit emit their low 16 bits and shift;
//   code:        x += bias + ((x * recip) >> recip_shift) * comp_freq.
// x < 2^31 and limit <= 2^31, so x >= limit is the signed x > limit - 1.
// recip_shift is 32 + (0..11): the quotient is the high half of the 64-bit
// product shifted right by recip_shift - 32, one variable shift per lane.
#pragma once

#include <cstddef>

#include "common/symbol_coder.h"
#include "rans16/x86/lane_tables.h"
#include "rans16/x86/target.h"

namespace tessaloom::x86 {

static_assert(offsetof(SymbolCoder, limit) == 0 && offsetof(SymbolCoder, recip) == 4 &&
                  offsetof(SymbolCoder, bias) == 8 && offsetof(SymbolCoder, comp_freq) == 12 &&
                  offsetof(SymbolCoder, recip_shift) == 14,
              "the transpose reads SymbolCoder as four little-endian 32-bit words");

TL_INLINE_AVX2 __m256i avx2_record_pair(const SymbolCoder *lo, const SymbolCoder *hi) {
    __m256i v = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo)));
    return _mm256_inserti128_si256(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

// Renormalises and codes the eight lanes st[0..8) (lane j uses record
// r[j]); the emitted words are stored below p, which moves down by two bytes
// per word.  The states stay in memory between steps: the encoder is bound
// by throughput, not by the latency of its state chain, and holding one
// vector at a time keeps every 256-bit value in a register (target.h).
// The 16-byte store may write up to 14 bytes below the kept words; they lie
// in the working area and are overwritten by the next store or the flush.
TL_INLINE_AVX2 void avx2_enc_lanes(uint32_t *st, const SymbolCoder *const r[8], uint8_t *&p) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st));
    // Rows j and j+4 share a register; after two unpack rounds each 128-bit
    // half holds one field of four lanes, in lane order.
    __m256i a0 = avx2_record_pair(r[0], r[4]), a1 = avx2_record_pair(r[1], r[5]);
    __m256i a2 = avx2_record_pair(r[2], r[6]), a3 = avx2_record_pair(r[3], r[7]);
    __m256i t0 = _mm256_unpacklo_epi32(a0, a1), t1 = _mm256_unpackhi_epi32(a0, a1);
    __m256i t2 = _mm256_unpacklo_epi32(a2, a3), t3 = _mm256_unpackhi_epi32(a2, a3);
    __m256i limit = _mm256_unpacklo_epi64(t0, t2);
    __m256i recip = _mm256_unpackhi_epi64(t0, t2);
    __m256i bias = _mm256_unpacklo_epi64(t1, t3);
    __m256i cf_rs = _mm256_unpackhi_epi64(t1, t3);

    // Renormalise: compact the emitting lanes to the top, keep their low 16
    // bits as eight words (low 8 bytes of each half, joined), store, advance.
    __m256i emit = _mm256_cmpgt_epi32(x, _mm256_sub_epi32(limit, TL_SPLAT(kLanes1)));
    uint32_t m = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(emit)));
    __m256i perm = _mm256_load_si256(reinterpret_cast<const __m256i *>(kCompaction[m].data()));
    __m256i w = _mm256_permutevar8x32_epi32(x, perm);
    const __m256i low_halves = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1,
                                                0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    w = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(w, low_halves), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p - 16), _mm256_castsi256_si128(w));
    p -= 2 * _mm_popcnt_u32(m);
    x = _mm256_blendv_epi8(x, _mm256_srli_epi32(x, 16), emit);

    // Code: q = hi32(x * recip) >> (recip_shift - 32); x += bias + q * comp_freq.
    __m256i even = _mm256_mul_epu32(x, recip);
    __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(recip, 32));
    __m256i hi = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    __m256i q = _mm256_srlv_epi32(hi, _mm256_sub_epi32(_mm256_srli_epi32(cf_rs, 16), TL_SPLAT(kLanes32)));
    __m256i cf = _mm256_and_si256(cf_rs, TL_SPLAT(kLanesFFFF));
    x = _mm256_add_epi32(_mm256_add_epi32(x, bias), _mm256_mullo_epi32(q, cf));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(st), x);
}

}  // namespace tessaloom::x86
