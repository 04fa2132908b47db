// Decoder table layouts of the 4x16 kernels, built from a validated model.
//
// A model (O0Freqs, O1Freqs) gives every symbol a frequency f and a start c;
// the symbol owns slots c .. c+f-1 of a row of 2^S slots, assigned in
// increasing byte order.  Decoding looks up slot m = x mod 2^S and needs the
// symbol, f and the offset m - c.  The layouts hold that triple differently:
//
//   O0Slots          per slot: symbol byte, 16-bit f, 16-bit offset
//   symbol rows      per slot: symbol byte; f and c from a per-symbol pair
//   packed entries   per slot: symbol | offset << 8 | f << FreqShift, one
//                    32-bit load; FreqShift = 20 for 12-bit and 18 for
//                    10-bit rows.  At 12 bits f = 4096 wraps to 0: such a row
//                    has a single symbol, and a reader must either not need f
//                    there (order 0: every slot gives that symbol) or read a
//                    stored 0 back as 4096.
//
// All layouts give the same decoded bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rans16/freq.h"
#include "rans16/freq_o1.h"

namespace tessaloom {

// Order-0 slots of the scalar decoders.
struct O0Slots {
    uint16_t freq[RANS16_O0_TOTAL];    // f of the slot's symbol
    uint16_t offset[RANS16_O0_TOTAL];  // m - c
    uint8_t sym[RANS16_O0_TOTAL];
};

// Fills a row of symbol bytes (as many as the frequencies sum to) from a validated frequency row.
void slots_fill_symbols(const uint16_t freq[256], uint8_t *row);

// Fills a row of `slots` packed entries symbol | offset << 8 | f << freq_shift
// (the frequencies sum to `slots`).
void slots_fill_packed(const uint16_t freq[256], uint32_t *row, uint32_t slots, uint32_t freq_shift);

// The same from a row given as its listed symbols (freq_o1.h).
void slots_fill_packed_row(const O1Row &r, uint32_t *row, uint32_t slots, uint32_t freq_shift);

// The order-0 layouts (model from freq_read_o0).
void o0_build_slots(const O0Freqs &model, O0Slots *t);
inline void o0_build_packed(const O0Freqs &model, uint32_t packed[RANS16_O0_TOTAL]) {
    slots_fill_packed(model.freq, packed, RANS16_O0_TOTAL, 20);
}

// ---------------------------------------------------------------- order 1
//
// Order-1 layouts hold one row of 2^Shift slots per context (and the symbol
// rows also the parsed model).  Decoding can only ever reach context 0 (where every segment
// starts) and the symbols that some row with slots lists, since a decoded
// symbol comes from a row with slots or is 0 from a context without slots.
// Rows with slots are built; a reachable context without slots (no encoder
// ever lets a lane reach one) reads as the one-symbol row of symbol 0: each
// step gives 0 and leaves the state as it is.  That is the one definition
// every layout can hold (in packed 12-bit entries a frequency of 0 stands
// for 4096), so all decoder variants agree on such blocks, and the final
// check refuses them unless the states already stand at 2^15.  Rows nobody
// can reach are left unwritten: zeroing a whole 12-bit layout (4 MB) would
// cost more than decoding a small block.

// Per context a row of slot -> symbol bytes; f and start from model.fs.
template <uint32_t Shift>
struct O1SymbolRows {
    static constexpr uint32_t shift = Shift;
    O1Freqs model;
    uint8_t sym[256][1u << Shift];
};

// Per context a row of packed entries symbol | offset << 8 | f << FreqShift.
// No model: the rows are built while the table is read (o1_read_layout).
template <uint32_t Shift, uint32_t FreqShift>
struct O1PackedRows {
    static constexpr uint32_t shift = Shift;
    static constexpr uint32_t freq_shift = FreqShift;
    uint8_t has_slots[256];
    uint8_t reach[256];  // contexts decoding can reach
    uint32_t entry[256][1u << Shift];
};

// Marks the contexts decoding can reach: 0 and every symbol listed by a row
// with slots.
inline void o1_reachable(const O1Freqs &model, uint8_t reach[256]) {
    for (int j = 0; j < 256; j++) reach[j] = 0;
    reach[0] = 1;
    for (int c = 0; c < 256; c++) {
        if (!model.has_slots[c]) continue;
        for (int j = 0; j < 256; j++) reach[j] |= model.fs[c][j].freq != 0;
    }
}

// The frequency row standing for a reachable context without slots: symbol
// 0 alone, with every slot.
inline void o1_slotless_freq(uint16_t freq[256], uint32_t slots) {
    for (int j = 0; j < 256; j++) freq[j] = 0;
    freq[0] = uint16_t(slots);
}

// Fills the symbol rows of every context that has slots (model.shift must be
// the layout's Shift), and those of the other reachable contexts as symbol 0
// alone.
template <uint32_t Shift>
void o1_build_rows(O1SymbolRows<Shift> *t) {
    uint8_t reach[256];
    o1_reachable(t->model, reach);
    for (int c = 0; c < 256; c++) {
        if (!t->model.has_slots[c]) {
            if (reach[c]) {
                std::memset(t->sym[c], 0, sizeof t->sym[c]);
                t->model.fs[c][0].freq = uint16_t(1u << Shift);
                t->model.fs[c][0].start = 0;
            }
            continue;
        }
        uint16_t freq[256];
        for (int j = 0; j < 256; j++) freq[j] = t->model.fs[c][j].freq;
        slots_fill_symbols(freq, t->sym[c]);
    }
}

// Row sink of the packed layout: a row with slots is built at once, and the
// symbols it lists become reachable.
template <uint32_t Shift, uint32_t FreqShift>
void o1_packed_sink(void *arg, int ctx, const O1Row *row) {
    auto *t = static_cast<O1PackedRows<Shift, FreqShift> *>(arg);
    t->has_slots[ctx] = row != nullptr;
    if (!row) return;
    for (int i = 0; i < row->n; i++) t->reach[row->sym[i]] = 1;
    slots_fill_packed_row(*row, t->entry[ctx], 1u << Shift, FreqShift);
}

// Reads the order-1 table of the block into a layout and builds its
// reachable rows; returns the offset of the coded data, or 0.  The header's
// precision must be the layout's.
template <uint32_t Shift>
size_t o1_read_layout(const uint8_t *in, size_t in_size, O1SymbolRows<Shift> *t) {
    const size_t data = freq_read_o1(in, in_size, &t->model);
    if (!data || t->model.shift != Shift) return 0;
    o1_build_rows(t);
    return data;
}

// The packed layout skips the model (256 KB written per call, a good part
// of a small block's time).
template <uint32_t Shift, uint32_t FreqShift>
size_t o1_read_layout(const uint8_t *in, size_t in_size, O1PackedRows<Shift, FreqShift> *t) {
    std::memset(t->reach, 0, sizeof t->reach);
    t->reach[0] = 1;
    const size_t data = freq_read_o1_rows(in, in_size, Shift, o1_packed_sink<Shift, FreqShift>, t);
    if (!data) return 0;
    uint16_t slotless[256];
    o1_slotless_freq(slotless, 1u << Shift);
    for (int c = 0; c < 256; c++)
        if (!t->has_slots[c] && t->reach[c]) slots_fill_packed(slotless, t->entry[c], 1u << Shift, FreqShift);
    return data;
}

// Allocates a layout and reads the block's table into it (o1_read_layout).
// Returns the layout (release with free()) and the offset of the coded data
// in *data_start, or null.
template <class Layout>
Layout *o1_load(const uint8_t *in, size_t in_size, size_t *data_start) {
    Layout *t = static_cast<Layout *>(std::malloc(sizeof(Layout)));
    if (!t) return nullptr;
    *data_start = o1_read_layout(in, in_size, t);
    if (!*data_start) {
        std::free(t);
        return nullptr;
    }
    return t;
}

}  // namespace tessaloom
