// AVX2 order-0 decoder of the 32-way block format.
//
// Step b decodes output positions 32b .. 32b+31 with lanes 0..31 (four
// vectors of eight): gather each lane's slot entry at x mod 4096, emit the
// symbols, update x = f * (x >> 12) + offset, then renormalise the vectors
// in the order 0-7, 8-15, 16-23, 24-31, which is the scalar lane order, so
// the words are taken in the order the encoder laid them down.
//
// A step reads at most 64 bytes at the word pointer; the loop runs on the
// block while 64 bytes remain and then on the padded copy (padded_words.h).
// The trailing n mod 32 positions are lookups with no update.
#include "rans16/x86/dec_avx2_step.h"
#include "rans16/x86/dec_frame.h"
#include "tessaloom/rans16_kernels.h"


namespace tessaloom::x86 {
namespace {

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

}  // namespace
}  // namespace tessaloom::x86

using namespace tessaloom;

extern "C" uint8_t *rans16_dec_o0_avx2(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    DecFrameO0 f;
    if (!dec_frame_o0_begin(f, in, in_size, out, out_size)) return nullptr;
    const uint32_t nblocks = out_size / 32;
    return dec_o0_drive(f, out_size, [&](const uint8_t **ptr, const uint8_t *limit, uint32_t b) {
        return x86::dec_o0_run(f.slots, f.state, ptr, limit, f.out, b, nblocks);
    });
}
