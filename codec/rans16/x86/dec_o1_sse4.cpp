// SSE4.1 order-1 decoder of the 32-way block format: the steps of the AVX2
// decoder (dec_o1_avx2.cpp) on eight vectors of four lanes, renormalised in
// lane order, with the shuffle table built at the start of the call.  32
// steps of all 32 lanes are staged in a 32 x 32-byte area and transposed, so
// each segment receives 32 consecutive output bytes at once.  The vector loop
// keeps more than 72 bytes in hand before each step; the scalar tail ends.
#include "rans16/x86/dec_frame.h"
#include "rans16/x86/dec_sse4_step.h"
#include "tessaloom/rans16_kernels.h"

namespace tessaloom::x86 {
namespace {

template <uint32_t Shift>
// Decodes up to 32 steps into stage while more than 72 bytes remain.
TL_TARGET_SSE4 TL_NOINLINE uint32_t dec_o1_stage_sse4(const uint32_t *table, uint32_t st[32], uint32_t ctx[32],
                                                      const uint8_t **pptr, const uint8_t *end,
                                                      const uint8_t (*shuffle)[16], uint8_t *stage) {
    const uint8_t *ptr = *pptr;
    __m128i x[8], c[8];
    for (int v = 0; v < 8; v++) {
        x[v] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(st + 4 * v));
        c[v] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ctx + 4 * v));
    }
    const __m128i slot_mask = _mm_set1_epi32((1 << Shift) - 1), byte_mask = _mm_set1_epi32(0xFF);
    uint32_t s = 0;
    {
        for (; s < 32 && end - ptr > 72; s++) {
            for (int v = 0; v < 8; v++) {
                __m128i e = sse4_gather(table, _mm_add_epi32(_mm_slli_epi32(c[v], Shift), _mm_and_si128(x[v], slot_mask)));
                c[v] = _mm_and_si128(e, byte_mask);
                // At 12 bits a stored frequency 0 is 4096 (see dec_o1_avx2.cpp).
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

extern "C" uint8_t *rans16_dec_o1_sse4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    DecFrameO1 f;
    if (!dec_frame_o1_begin(f, in, in_size, out, out_size)) return nullptr;
    alignas(16) uint8_t shuffle[16][16];
    x86::build_sse4_shuffle(shuffle);
    return dec_o1_drive(f, out_size, [&](const uint8_t **ptr, uint32_t *ctx) {
        return f.shift == 12 ? x86::dec_o1_stage_sse4<12>(f.table, f.state, ctx, ptr, f.end, shuffle, f.stage)
                             : x86::dec_o1_stage_sse4<10>(f.table, f.state, ctx, ptr, f.end, shuffle, f.stage);
    });
}
