// Two 32-way order-0 blocks decoded side by side under AVX2: the batch
// decoder's pairing (rans16_uncompress_batch).
//
// One block's step is a chain per vector: lookup, update, renormalise, and
// the next step's lookup needs the renormalised state.  Interleaving the
// steps of a second, independent block gives the processor a second set of
// chains to run while the first waits.  On an AMD Zen 3 the single decoder
// is close to its instruction throughput already (the lookups are 32 scalar
// loads a step), so the pair gains about 8 % in its loop; where the lanes'
// latency dominates, more.
//
// Each block's result is exactly the single decoder's: both frames are
// begun as rans16_dec_o0_avx2 begins one (dec_frame_o0_begin), the pair
// runs the same step (avx2_o0_step) on each block over their common blocks
// while 64 bytes remain before both ends, and each block then finishes on
// its own (dec_o0_finish), padded words, tail and final check included.
// A block's steps read only its own words and write only its own output,
// so the order in which the two blocks' steps interleave changes nothing.
#include "rans16/kernels.h"

#ifdef TESSALOOM_RANS16_O0_PAIR
#include <algorithm>

#include "rans16/x86/avx2_steps.h"
#include "rans16/x86/dec_frame.h"
#include "rans16/x86/target.h"

namespace tessaloom::x86 {
namespace {

// Steps blocks b = 0 .. of both frames while b < nblocks and 64 bytes remain
// before each frame's end; returns the next block.  The eight state vectors
// and the constants exceed the sixteen registers a little: the compiler
// keeps two states on the stack, which is why the pair is built only where
// the stack can be aligned for them (see kernels.h).
TL_TARGET_AVX2 TL_NOINLINE uint32_t dec_o0_run_pair(DecFrameO0 &fa, DecFrameO0 &fb, const uint8_t **pa,
                                                    const uint8_t **pb, uint32_t nblocks) {
    const uint8_t *ptra = *pa, *ptrb = *pb;
    const uint8_t *const ea = fa.end, *const eb = fb.end;
    __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fa.state));
    __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fa.state + 8));
    __m256i a2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fa.state + 16));
    __m256i a3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fa.state + 24));
    __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fb.state));
    __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fb.state + 8));
    __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fb.state + 16));
    __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fb.state + 24));
    uint32_t b = 0;
    for (; b < nblocks && ea - ptra >= 64 && eb - ptrb >= 64; b++) {
        avx2_o0_step(fa.slots, a0, a1, a2, a3, ptra, fa.out + size_t(b) * 32);
        avx2_o0_step(fb.slots, b0, b1, b2, b3, ptrb, fb.out + size_t(b) * 32);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(fa.state), a0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(fa.state + 8), a1);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(fa.state + 16), a2);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(fa.state + 24), a3);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(fb.state), b0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(fb.state + 8), b1);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(fb.state + 16), b2);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(fb.state + 24), b3);
    *pa = ptra;
    *pb = ptrb;
    return b;
}

}  // namespace
}  // namespace tessaloom::x86

using namespace tessaloom;

extern "C" void rans16_dec_o0_avx2_pair(const uint8_t *const in[2], const uint32_t in_size[2],
                                        uint8_t *const out[2], const uint32_t out_size[2], int ok[2]) {
    DecFrameO0 f[2];
    bool begun[2];
    const uint8_t *ptr[2];
    for (int k = 0; k < 2; k++) {
        begun[k] = out[k] && dec_frame_o0_begin(f[k], in[k], in_size[k], out[k], out_size[k]);
        ptr[k] = f[k].words;
    }
    uint32_t b = 0;
    if (begun[0] && begun[1] && f[0].single < 0 && f[1].single < 0)
        b = x86::dec_o0_run_pair(f[0], f[1], &ptr[0], &ptr[1], std::min(out_size[0], out_size[1]) / 32);
    for (int k = 0; k < 2; k++) {
        const uint32_t nblocks = out_size[k] / 32;
        auto run = [nblocks](DecFrameO0 &g, const uint8_t **p, const uint8_t *limit, uint32_t from) {
            return x86::dec_o0_run(g.slots, g.state, p, limit, g.out, from, nblocks);
        };
        ok[k] = begun[k] && dec_o0_finish(f[k], ptr[k], b, out_size[k], run) != nullptr;
    }
}

#endif  // TESSALOOM_RANS16_O0_PAIR
