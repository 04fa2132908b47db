#include "rans16/dec_tables.h"

#include <cstring>

#include "common/arch.h"

#ifdef TESSALOOM_X86_SSE2
#include "rans16/x86/slot_fill.h"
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
// Only the groups that end inside the row are written so; the rest of the
// symbol's slots, near the end of the row, entry by entry.
namespace {

inline __attribute__((always_inline)) void fill_symbol(uint32_t *dst, const uint32_t *end, uint32_t sym,
                                                       uint32_t f, uint32_t freq_shift) {
    const uint32_t base = sym | f << freq_shift;
    const uint32_t room = uint32_t(end - dst) / 8, wanted = (f + 7) / 8;
    const uint32_t groups = wanted < room ? wanted : room;
#ifdef TESSALOOM_X86_SSE2
    uint32_t k = x86::fill_packed_groups(dst, base, groups);
#else
    uint32_t k = 0;
    for (uint32_t g = 0; g < groups; g++, k += 8)
        for (uint32_t i = 0; i < 8; i++) dst[k + i] = base + ((k + i) << 8);
#endif
    for (; k < f; k++) dst[k] = base + (k << 8);
}

}  // namespace

// Frequencies are scanned four at a time, so the zeros of a sparse row cost
// one load and test per four.
void slots_fill_packed(const uint16_t freq[256], uint32_t *row, uint32_t slots, uint32_t freq_shift) {
    uint32_t *const end = row + slots;
    for (uint32_t j0 = 0; j0 < 256; j0 += 4) {
        uint64_t four;
        std::memcpy(&four, freq + j0, sizeof four);
        if (!four) continue;
        for (uint32_t j = j0; j < j0 + 4; j++) {
            const uint32_t f = freq[j];
            if (!f) continue;
            fill_symbol(row, end, j, f, freq_shift);
            row += f;
        }
    }
}

void slots_fill_packed_row(const O1Row &r, uint32_t *row, uint32_t slots, uint32_t freq_shift) {
    uint32_t *const end = row + slots;
    for (int i = 0; i < r.n; i++) {
        const uint32_t f = r.freq[i];
        fill_symbol(row, end, r.sym[i], f, freq_shift);
        row += f;
    }
}

// The frequency and offset rows in groups of eight 16-bit entries, with the
// same overrun rule as slots_fill_packed: a group may pass the symbol's last
// slot (later symbols overwrite it) but never the end of the table.
void o0_build_slots(const O0Freqs &model, O0Slots *t) {
    slots_fill_symbols(model.freq, t->sym);
    uint32_t m = 0;
    for (int j = 0; j < 256; j++) {
        const uint32_t f = model.freq[j];
        if (!f) continue;
        uint32_t k = 0;
#ifdef TESSALOOM_X86_SSE2
        const uint32_t room = (RANS16_O0_TOTAL - m) / 8, wanted = (f + 7) / 8;
        const uint32_t groups = wanted < room ? wanted : room;
        k = x86::fill_freq_offset_groups(t->freq + m, t->offset + m, f, groups);
#endif
        for (; k < f; k++) {
            t->freq[m + k] = uint16_t(f);
            t->offset[m + k] = uint16_t(k);
        }
        m += f;
    }
}

}  // namespace tessaloom
