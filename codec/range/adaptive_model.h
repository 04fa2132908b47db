// Adaptive frequency model over NSYM symbols (256 for bytes, 258 for the run
// models of the run-length payload coders).
//
// Layout: total, a leading guard, NSYM entries kept roughly in descending
// frequency order, a terminator (freq 0) and a trailing guard.  Every coded
// symbol adds MODEL_STEP to its entry and moves it at most one place forward
// (strictly past a smaller predecessor), so frequent symbols drift to the
// front and the linear scans stay short.
//
// Invariants, holding between operations:
//  - total <= MODEL_MAX_FREQ, so an entry plus one step fits in 16 bits;
//  - entries with freq 0 are exactly the symbols inactive at initialisation,
//    and they stay behind every non-zero entry (a swap only passes a smaller
//    entry, and halving rounds up, so a non-zero freq never becomes 0);
//  - the leading guard (MODEL_MAX_FREQ) is never below an entry, so the first
//    entry is never exchanged with it;
//  - the terminator ends the rescale walk; the trailing guard ends the
//    decoder's cumulative scan on corrupt input: with a count f <= 65519 the
//    running sum reaches total + 65519 > f there at the latest.
#pragma once

#include <cstdint>

#include "range/range_coder.h"

namespace tessaloom {

constexpr uint32_t MODEL_MAX_FREQ = 65519;  // 0xFFEF = 2^16 - 17
constexpr uint32_t MODEL_STEP = 16;

struct ModelEntry {
    uint16_t freq;
    uint16_t symbol;
};

template <int NSYM>
struct AdaptiveModel {
    static constexpr int nsym = NSYM;
    uint32_t total;
    // e[0] leading guard, e[1 .. NSYM] entries, e[NSYM + 1] terminator,
    // e[NSYM + 2] trailing guard.
    ModelEntry e[NSYM + 3];
};

// Symbols 0 .. m-1 active with frequency 1 (1 <= m <= NSYM).
template <int NSYM>
inline void model_init(AdaptiveModel<NSYM> *model, int m) {
    model->total = uint32_t(m);
    model->e[0] = {uint16_t(MODEL_MAX_FREQ), 0};
    for (int i = 0; i < NSYM; i++) model->e[i + 1] = {uint16_t(i < m ? 1 : 0), uint16_t(i)};
    model->e[NSYM + 1] = {0, 0};
    model->e[NSYM + 2] = {uint16_t(MODEL_MAX_FREQ), 0};
}

// Halves every active entry, rounding up (so 1 stays 1), and recomputes total.
template <int NSYM>
inline void model_rescale(AdaptiveModel<NSYM> *model) {
    uint32_t total = 0;
    for (ModelEntry *p = &model->e[1]; p->freq != 0; ++p) {
        p->freq = uint16_t(p->freq - (p->freq >> 1));
        total += p->freq;
    }
    model->total = total;
}

// The adaptation after coding the entry p, identical in both directions.
template <int NSYM>
inline void model_update(AdaptiveModel<NSYM> *model, ModelEntry *p) {
    p->freq = uint16_t(p->freq + MODEL_STEP);
    model->total += MODEL_STEP;
    if (model->total > MODEL_MAX_FREQ) model_rescale(model);
    if (p[-1].freq < p->freq) {
        const ModelEntry t = p[-1];
        p[-1] = *p;
        *p = t;
    }
}

// Codes the active symbol s and adapts.
template <int NSYM>
inline void model_encode(AdaptiveModel<NSYM> *model, RangeEncoder *enc, uint32_t s) {
    ModelEntry *p = &model->e[1];
    uint32_t cum = 0;
    while (p->symbol != s) {
        cum += p->freq;
        ++p;
    }
    rc_encode(enc, cum, p->freq, model->total);
    model_update(model, p);
}

// Decodes one symbol and adapts.  A count no entry can hold yields 0, leaves
// the model as it is and marks the decoder damaged: the encoder's value
// always lies in a symbol's interval, below r * total.
template <int NSYM>
inline uint32_t model_decode(AdaptiveModel<NSYM> *model, RangeDecoder *dec) {
    const uint32_t f = rc_get_freq(dec, model->total);
    if (f > MODEL_MAX_FREQ) {
        dec->damaged = 1;
        return 0;
    }
    ModelEntry *p = &model->e[1];
    uint32_t cum = 0;
    while (cum + p->freq <= f) {
        cum += p->freq;
        ++p;
    }
    if (p == &model->e[NSYM + 2]) {
        dec->damaged = 1;
        return 0;
    }
    rc_decode(dec, cum, p->freq);
    const uint32_t s = p->symbol;
    model_update(model, p);
    return s;
}

}  // namespace tessaloom
