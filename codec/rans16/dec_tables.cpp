#include "rans16/dec_tables.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaloom {

// The model was validated: the frequencies fill exactly 2^shift slots, so
// every slot of the row is written and none past it.
void slots_fill_symbols(const uint16_t freq[256], uint8_t *row) {
    uint32_t m = 0;
    for (int j = 0; j < 256; j++) {
        std::memset(row + m, j, freq[j]);
        m += freq[j];
    }
}

// Entries go out in groups of eight: base + (k << 8) for k = 0 .. 7 of the
// group, which the compiler turns into two or one vector stores.  A group
// may run past the symbol's last slot; the later symbols of the row then
// overwrite those entries, as symbols are written in increasing slot order.
// Only a group that would pass the end of the row is written entry by entry.
void slots_fill_packed(const uint16_t freq[256], uint32_t *row, uint32_t slots, uint32_t freq_shift) {
    uint32_t *const end = row + slots;
    for (uint32_t j = 0; j < 256; j++) {
        const uint32_t f = freq[j];
        if (!f) continue;
        const uint32_t base = j | f << freq_shift;
        uint32_t *const dst = row;
        row += f;
        uint32_t k = 0;
#if defined(__SSE2__)
        // The same groups as two 4-entry vectors stepped by 8 << 8 (compilers
        // do not find this form of the portable loop on their own).
        __m128i a = _mm_add_epi32(_mm_set1_epi32(int(base)), _mm_setr_epi32(0, 0x100, 0x200, 0x300));
        __m128i b = _mm_add_epi32(a, _mm_set1_epi32(0x400));
        const __m128i step = _mm_set1_epi32(0x800);
        for (; k < f && size_t(end - dst) - k >= 8; k += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k), a);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k + 4), b);
            a = _mm_add_epi32(a, step);
            b = _mm_add_epi32(b, step);
        }
#else
        for (; k < f && size_t(end - dst) - k >= 8; k += 8)
            for (uint32_t i = 0; i < 8; i++) dst[k + i] = base + ((k + i) << 8);
#endif
        for (; k < f; k++) dst[k] = base + (k << 8);
    }
}

void o0_build_slots(const O0Freqs &model, O0Slots *t) {
    slots_fill_symbols(model.freq, t->sym);
    uint32_t m = 0;
    for (int j = 0; j < 256; j++) {
        const uint32_t f = model.freq[j];
        for (uint32_t k = 0; k < f; k++) {
            t->freq[m + k] = uint16_t(f);
            t->offset[m + k] = uint16_t(k);
        }
        m += f;
    }
}

}  // namespace tessaloom
