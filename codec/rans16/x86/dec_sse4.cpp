// SSE4.1 decoders of the 32-way block format, orders 0 and 1, on the frame
// of dec_frame.h: the 4-lane counterparts of the AVX2 decoders
// (dec_avx2.cpp), the shared pieces first, then each order's vector loop.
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
// There is no gather: the four slot
// indices leave the vector as two 64-bit halves (on 32-bit x86 one by one) and the entries come back in
// one insert sequence.  Renormalisation widens the next four words and moves
// them into place with a row of the byte-shuffle table, whose clear lanes
// come out zero; each load reads 8 bytes at the pointer.

TL_INLINE_SSE4 __m128i sse4_gather(const uint32_t *t, __m128i idx) {
#ifdef TESSALOOM_X86_64
    uint64_t lo = uint64_t(_mm_cvtsi128_si64(idx)), hi = uint64_t(_mm_extract_epi64(idx, 1));
    return _mm_setr_epi32(int(t[uint32_t(lo)]), int(t[lo >> 32]), int(t[uint32_t(hi)]), int(t[hi >> 32]));
#else  // 32-bit x86: no 64-bit general registers, the indices come out one by one
    return _mm_setr_epi32(int(t[uint32_t(_mm_cvtsi128_si32(idx))]), int(t[uint32_t(_mm_extract_epi32(idx, 1))]),
                          int(t[uint32_t(_mm_extract_epi32(idx, 2))]), int(t[uint32_t(_mm_extract_epi32(idx, 3))]));
#endif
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

// ---------------------------------------------------------------- order 0
//
// SSE4.1 order-0 decoder of the 32-way block format: the AVX2 decoder's
// steps (dec_avx2.cpp) on eight vectors of four lanes, renormalised in
// the order 0-3, 4-7, ... 28-31.  A step reads at most 64 bytes at the word
// pointer (eight 8-byte loads, 56 bytes apart at most); the loop keeps 72
// bytes in hand before each step, then continues on the padded copy.

constexpr ptrdiff_t kSse4Margin = 72;

TL_TARGET_SSE4 TL_NOINLINE uint32_t dec_o0_run_sse4(const uint32_t *slots, uint32_t st[32],
                                                    const uint8_t **pptr, const uint8_t *limit, uint8_t *out,
                                                    uint32_t b, uint32_t nblocks,
                                                    const uint8_t (*shuffle)[16]) {
    const uint8_t *ptr = *pptr;
    __m128i x[8];
    for (int v = 0; v < 8; v++) x[v] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(st + 4 * v));
    const __m128i slot_mask = _mm_set1_epi32(0xFFF), byte_mask = _mm_set1_epi32(0xFF);
    for (; b < nblocks && limit - ptr >= kSse4Margin; b++) {
        __m128i sym[8];
        for (int v = 0; v < 8; v++) {
            __m128i e = sse4_gather(slots, _mm_and_si128(x[v], slot_mask));
            sym[v] = _mm_and_si128(e, byte_mask);
            x[v] = _mm_add_epi32(_mm_mullo_epi32(_mm_srli_epi32(e, 20), _mm_srli_epi32(x[v], 12)),
                                 _mm_and_si128(_mm_srli_epi32(e, 8), slot_mask));
        }
        for (int v = 0; v < 8; v++) x[v] = sse4_renorm(x[v], ptr, shuffle);
        uint8_t *o = out + size_t(b) * 32;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), sse4_pack_bytes(sym[0], sym[1], sym[2], sym[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), sse4_pack_bytes(sym[4], sym[5], sym[6], sym[7]));
    }
    for (int v = 0; v < 8; v++) _mm_storeu_si128(reinterpret_cast<__m128i *>(st + 4 * v), x[v]);
    *pptr = ptr;
    return b;
}

// ---------------------------------------------------------------- order 1
//
// SSE4.1 order-1 decoder of the 32-way block format: the steps of the AVX2
// decoder (dec_avx2.cpp) on eight vectors of four lanes, renormalised in
// lane order, with the shuffle table built at the start of the call, staged
// and driven the same way (dec_frame.h).  A step loads eight bytes at most
// 64 bytes past the word pointer; the loop keeps kSse4Margin in hand, as
// order 0 does.

// Decodes steps s .. steps - 1 into stage while kSse4Margin bytes remain
// before limit; returns the step reached.
template <uint32_t Shift>
TL_TARGET_SSE4 TL_NOINLINE uint32_t dec_o1_stage_sse4(const uint32_t *table, uint32_t st[32], uint32_t ctx[32],
                                                      const uint8_t **pptr, const uint8_t *limit,
                                                      const uint8_t (*shuffle)[16], uint8_t *stage, uint32_t s,
                                                      uint32_t steps) {
    const uint8_t *ptr = *pptr;
    __m128i x[8], c[8];
    for (int v = 0; v < 8; v++) {
        x[v] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(st + 4 * v));
        c[v] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ctx + 4 * v));
    }
    const __m128i slot_mask = _mm_set1_epi32((1 << Shift) - 1), byte_mask = _mm_set1_epi32(0xFF);
    {
        for (; s < steps && limit - ptr >= kSse4Margin; s++) {
            for (int v = 0; v < 8; v++) {
                __m128i e = sse4_gather(table, _mm_add_epi32(_mm_slli_epi32(c[v], Shift), _mm_and_si128(x[v], slot_mask)));
                c[v] = _mm_and_si128(e, byte_mask);
                // At 12 bits a stored frequency 0 is 4096 (see dec_avx2.cpp).
                __m128i f = Shift == 12
                                ? _mm_add_epi32(_mm_srli_epi32(_mm_sub_epi32(e, _mm_set1_epi32(1 << 20)), 20), _mm_set1_epi32(1))
                                : _mm_srli_epi32(e, 18);
                x[v] = _mm_add_epi32(_mm_mullo_epi32(f, _mm_srli_epi32(x[v], Shift)),
                                     _mm_and_si128(_mm_srli_epi32(e, 8), slot_mask));
                x[v] = sse4_renorm(x[v], ptr, shuffle);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(stage + 32 * s), sse4_pack_bytes(c[0], c[1], c[2], c[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(stage + 32 * s + 16), sse4_pack_bytes(c[4], c[5], c[6], c[7]));
        }
    }
    for (int v = 0; v < 8; v++) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(st + 4 * v), x[v]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ctx + 4 * v), c[v]);
    }
    *pptr = ptr;
    return s;
}

}  // namespace
}  // namespace tessaloom::x86

using namespace tessaloom;

// The shuffle table is built at every call, on the stack: no shared state.
extern "C" uint8_t *rans16_dec_o0_sse4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    alignas(16) uint8_t shuffle[16][16];
    x86::build_sse4_shuffle(shuffle);
    const uint32_t nblocks = out_size / 32;
    return dec_o0_drive(in, in_size, out, out_size,
                        [&](DecFrameO0 &f, const uint8_t **ptr, const uint8_t *limit, uint32_t b) {
                            return x86::dec_o0_run_sse4(f.slots, f.state, ptr, limit, f.out, b, nblocks, shuffle);
                        });
}

extern "C" uint8_t *rans16_dec_o1_sse4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    alignas(16) uint8_t shuffle[16][16];
    x86::build_sse4_shuffle(shuffle);
    return dec_o1_drive(in, in_size, out, out_size,
                        [&](DecFrameO1 &f, const uint8_t **ptr, const uint8_t *limit, uint32_t *ctx, uint32_t s,
                            uint32_t steps) {
                            return f.shift == 12
                                       ? x86::dec_o1_stage_sse4<12>(f.table, f.state, ctx, ptr, limit, shuffle, f.stage, s, steps)
                                       : x86::dec_o1_stage_sse4<10>(f.table, f.state, ctx, ptr, limit, shuffle, f.stage, s, steps);
                        });
}

#endif  // TESSALOOM_X86
