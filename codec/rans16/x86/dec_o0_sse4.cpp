// SSE4.1 order-0 decoder of the 32-way block format: the AVX2 decoder's
// steps (dec_o0_avx2.cpp) on eight vectors of four lanes, renormalised in
// the order 0-3, 4-7, ... 28-31.  A step reads at most 64 bytes at the word
// pointer (eight 8-byte loads, 56 bytes apart at most); the loop keeps 72
// bytes in hand before each step, then continues on the padded copy.
#include "rans16/x86/dec_frame.h"
#include "rans16/x86/dec_sse4_step.h"
#include "tessaloom/rans16_kernels.h"


namespace tessaloom::x86 {
namespace {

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

}  // namespace
}  // namespace tessaloom::x86

using namespace tessaloom;

extern "C" uint8_t *rans16_dec_o0_sse4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    DecFrameO0 f;
    if (!dec_frame_o0_begin(f, in, in_size, out, out_size)) return nullptr;
    alignas(16) uint8_t shuffle[16][16];
    x86::build_sse4_shuffle(shuffle);
    const uint32_t nblocks = out_size / 32;
    return dec_o0_drive(f, out_size, [&](const uint8_t **ptr, const uint8_t *limit, uint32_t b) {
        return x86::dec_o0_run_sse4(f.slots, f.state, ptr, limit, f.out, b, nblocks, shuffle);
    });
}
