// SSE4.1 decoding pieces shared by the order-0 and order-1 decoders: the
// 4-lane counterparts of dec_avx2_step.h.  There is no gather: the four slot
// indices leave the vector as two 64-bit halves and the entries come back in
// one insert sequence.  Renormalisation widens the next four words and moves
// them into place with a row of the byte-shuffle table, whose clear lanes
// come out zero; each load reads 8 bytes at the pointer.
#pragma once

#include "rans16/x86/lane_tables.h"
#include "rans16/x86/target.h"

namespace tessaloom::x86 {

TL_INLINE_SSE4 __m128i sse4_gather(const uint32_t *t, __m128i idx) {
    uint64_t lo = uint64_t(_mm_cvtsi128_si64(idx)), hi = uint64_t(_mm_extract_epi64(idx, 1));
    return _mm_setr_epi32(int(t[uint32_t(lo)]), int(t[lo >> 32]), int(t[uint32_t(hi)]), int(t[hi >> 32]));
}

TL_INLINE_SSE4 __m128i sse4_renorm(__m128i x, const uint8_t *&ptr, const uint8_t (*shuffle)[16]) {
    __m128i low = _mm_cmpeq_epi32(_mm_min_epu32(x, _mm_set1_epi32(0x7FFF)), x);
    uint32_t m = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(low)));
    __m128i w = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(ptr)));
    w = _mm_shuffle_epi8(w, _mm_load_si128(reinterpret_cast<const __m128i *>(shuffle[m])));
    ptr += 2 * _mm_popcnt_u32(m);
    return _mm_blendv_epi8(x, _mm_or_si128(_mm_slli_epi32(x, 16), w), low);
}

// The low bytes of four vectors of four 32-bit symbols (< 256), in order.
TL_INLINE_SSE4 __m128i sse4_pack_bytes(__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_packus_epi16(_mm_packus_epi32(a, b), _mm_packus_epi32(c, d));
}

}  // namespace tessaloom::x86
