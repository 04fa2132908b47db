// Adaptive frequency model over NSYM symbols.
//
// The model is a list of (freq, symbol) entries behind a leading guard, kept
// roughly in descending frequency order.  Every coded symbol adds MODEL_STEP
// to its entry and moves it at most one place forward (strictly past a
// smaller predecessor), so frequent symbols drift to the front.
//
// Storage: the frequencies and the symbols in two parallel slot arrays
// (slot 0 the leading guard, slots 1 .. NSYM the entries, zeros behind), so
// that the cumulative queries read eight frequencies per 16-byte load, and
// the hot front of a model shares one cache line; plus, for the encoder, the
// slot of every symbol (`slot_of`), kept up to date on every exchange, so
// that encoding never searches for its symbol.
//
// Invariants, holding between operations:
//  - total <= MODEL_MAX_FREQ, so an entry plus one step fits in 16 bits, and
//    so does every sum of entries;
//  - entries with freq 0 are exactly the symbols inactive at initialisation,
//    and they stay behind every non-zero entry (a swap only passes a smaller
//    entry, and halving rounds up, so a non-zero freq never becomes 0);
//  - the leading guard (MODEL_MAX_FREQ) is never below an entry, so the first
//    entry is never exchanged with it.
//
// Inactive symbols are never coded, never move and never hold a count below
// total, so a model of NSYM symbols with m active behaves exactly like one
// of m symbols: the run models (258 symbols, 4 active) are stored as
// AdaptiveModel<4>.  A count of total or more (corrupt input only) selects
// no entry: the decoder returns 0 and leaves the model as it is.
#pragma once

#include <cstdint>

#include "range/range_coder.h"

#if defined(__SSE2__) || defined(_M_X64)
#include "range/x86/model_scan.h"
#define TESSALOOM_RANGE_SSE2 1
#endif

// Keeps the compiler from turning a loop of a few iterations into vector
// code whose set-up costs more than the loop.
#if defined(__GNUC__)
#define TESSALOOM_RANGE_SCALAR(x) __asm__("" : "+r"(x))
#else
#define TESSALOOM_RANGE_SCALAR(x) (void)(x)
#endif

namespace tessaloom {

constexpr uint32_t MODEL_MAX_FREQ = 65519;  // 0xFFEF = 2^16 - 17
constexpr uint32_t MODEL_STEP = 16;
// The front of a model, walked entry by entry; deeper entries are summed and
// searched eight at a time.
constexpr uint32_t MODEL_NEAR = 16;

template <int NSYM>
struct AdaptiveModel {
    static constexpr int nsym = NSYM;
    // Whether entries lie beyond the front walk.  A model without (the run
    // models) is only ever walked, and needs no slot index.
    static constexpr bool DEEP = NSYM > int(MODEL_NEAR);
    // Guard, NSYM entries, and eight zero slots so that a block of eight
    // read from any entry stays inside; rounded to whole blocks.
    static constexpr int SLOTS = (NSYM + 1 + 8 + 7) / 8 * 8;
    uint32_t total;
    uint16_t freq[SLOTS];
    uint16_t symbol[SLOTS];
    // Encoder only: symbol[slot_of[s]] == s.  The guard's symbol is NSYM, a
    // spare index, so that the exchange bookkeeping may write it freely.
    // Sized so that the struct has no padding (it is compared as bytes).
    uint16_t slot_of[DEEP ? (NSYM + 2) / 2 * 2 : 2];
};

// Symbols 0 .. m-1 active with frequency 1 (1 <= m <= NSYM).
template <int NSYM>
inline void model_init(AdaptiveModel<NSYM> *model, int m) {
    model->total = uint32_t(m);
    model->freq[0] = uint16_t(MODEL_MAX_FREQ);
    model->symbol[0] = uint16_t(NSYM);
    for (int i = 1; i < AdaptiveModel<NSYM>::SLOTS; i++) {
        model->freq[i] = uint16_t(i <= m ? 1 : 0);
        model->symbol[i] = uint16_t(i <= NSYM ? i - 1 : 0);
    }
    for (int s = 0; s < int(sizeof model->slot_of / 2); s++)
        model->slot_of[s] = uint16_t(AdaptiveModel<NSYM>::DEEP && s < NSYM ? s + 1 : 0);
}

// Halves every active entry, rounding up (so 1 stays 1), and recomputes
// total.  Zeros stay zero, so the walk may cover every slot.
template <int NSYM>
inline void model_rescale(AdaptiveModel<NSYM> *model) {
    uint32_t total = 0;
    for (int i = 1; i < AdaptiveModel<NSYM>::SLOTS; i++) {
        const uint16_t f = uint16_t(model->freq[i] - (model->freq[i] >> 1));
        model->freq[i] = f;
        total += f;
    }
    model->total = total;
}

// The adaptation after coding slot p, identical in both directions: one
// step, a rescale when total passes the limit, and the exchange with the
// predecessor when it is now strictly smaller.  Returns whether the entries
// were exchanged.  (A branch is kept: with selects the stored values wait
// for the comparison, and the next symbol's loads wait for them.)
template <int NSYM>
inline bool model_update(AdaptiveModel<NSYM> *model, uint32_t p) {
    model->freq[p] = uint16_t(model->freq[p] + MODEL_STEP);
    model->total += MODEL_STEP;
    if (model->total > MODEL_MAX_FREQ) model_rescale(model);
    const uint16_t fp = model->freq[p], fq = model->freq[p - 1];
    if (fq >= fp) return false;
    const uint16_t sp = model->symbol[p];
    model->freq[p - 1] = fp;
    model->freq[p] = fq;
    model->symbol[p] = model->symbol[p - 1];
    model->symbol[p - 1] = sp;
    return true;
}

// Sum of the frequencies in slots 1 .. p-1.  Near the front (where a skewed
// model keeps nearly every symbol) a plain loop: its loads forward from the
// 16-bit stores of the last update, which a 16-byte load cannot.  Deeper,
// eight entries per step.

template <int NSYM>
inline uint32_t model_cum_before(const AdaptiveModel<NSYM> *model, uint32_t p) {
    uint32_t cum = 0;
#ifdef TESSALOOM_RANGE_SSE2
    if (p > MODEL_NEAR) return x86::freq_sum(&model->freq[1], p - 1);
#endif
    for (uint32_t i = 1; i < p; i++) cum += model->freq[i];
    return cum;
}

// The slot whose cumulative interval holds c (c < total), and in *cum the
// sum of the frequencies before it: a linear walk over the first entries,
// then blocks of eight.  A model without deep entries is only walked (the
// walk ends at the last active entry at the latest, since c < total).
template <int NSYM>
inline uint32_t model_find(const AdaptiveModel<NSYM> *model, uint32_t c, uint32_t *cum) {
    uint32_t p = 1, sum = 0;
#ifdef TESSALOOM_RANGE_SSE2
    if constexpr (AdaptiveModel<NSYM>::DEEP) {
        for (; p <= MODEL_NEAR; p++) {
            if (sum + model->freq[p] > c) {
                *cum = sum;
                return p;
            }
            sum += model->freq[p];
        }
        uint32_t rest;
        p += x86::freq_search(&model->freq[p], c - sum, &rest);
        *cum = sum + rest;
        return p;
    }
#endif
    while (sum + model->freq[p] <= c) sum += model->freq[p++];
    *cum = sum;
    return p;
}

// The deep case of model_encode, kept out of line so that the registers of
// the vector sum do not weigh on the coding loop around the shallow case.
template <int NSYM>
[[gnu::noinline]] uint32_t model_cum_deep(const AdaptiveModel<NSYM> *model, uint32_t p) {
    return model_cum_before(model, p);
}

// Codes the active symbol s and adapts.  A model without deep entries walks
// to its symbol comparing symbols.  Otherwise slot_of gives the slot at once
// (and is kept in step with the exchange); near the front the sum before it
// is a short scalar loop, deeper a vector sum.
template <int NSYM>
inline void model_encode(AdaptiveModel<NSYM> *model, RangeEncoder *enc, uint32_t s) {
    uint32_t p = 1, cum = 0;
    if constexpr (!AdaptiveModel<NSYM>::DEEP) {
        while (model->symbol[p] != s) cum += model->freq[p++];
    } else {
        p = model->slot_of[s];
        if (p > MODEL_NEAR) {
            cum = model_cum_deep(model, p);
        } else {
            for (uint32_t i = 1; i < p; i++) {
                cum += model->freq[i];
                TESSALOOM_RANGE_SCALAR(cum);
            }
        }
    }
    rc_encode(enc, cum, model->freq[p], model->total);
    if (model_update(model, p) && AdaptiveModel<NSYM>::DEEP) {
        model->slot_of[s] = uint16_t(p - 1);
        model->slot_of[model->symbol[p]] = uint16_t(p);
    }
}

// Decodes one symbol and adapts.  A count no entry can hold yields 0, leaves
// the model as it is and marks the decoder damaged: the encoder's value
// always lies in a symbol's interval, below r * total.
template <int NSYM>
inline uint32_t model_decode(AdaptiveModel<NSYM> *model, RangeDecoder *dec) {
    const uint32_t f = rc_get_freq(dec, model->total);
    if (f >= model->total) {
        dec->damaged = 1;
        return 0;
    }
    uint32_t cum;
    const uint32_t p = model_find(model, f, &cum);
    rc_decode(dec, cum, model->freq[p]);
    const uint32_t s = model->symbol[p];
    model_update(model, p);
    return s;
}

}  // namespace tessaloom
