#include "rans16/dec_tables.h"

#include <cstring>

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

void slots_fill_packed(const uint16_t freq[256], uint32_t *row, uint32_t freq_shift) {
    uint32_t m = 0;
    for (uint32_t j = 0; j < 256; j++) {
        const uint32_t f = freq[j];
        for (uint32_t k = 0; k < f; k++) row[m + k] = j | k << 8 | f << freq_shift;
        m += f;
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
