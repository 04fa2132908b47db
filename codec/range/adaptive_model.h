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
// that encoding never searches for its symbol, and the sums before the
// first slots (`front`), so that it rarely adds frequencies either.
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

#include <algorithm>
#include <cstdint>

#include "common/arch.h"
#include "range/range_coder.h"

#ifdef TESSALOOM_X86_SSE2
#include "range/x86/model_scan.h"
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
// The front of a model, walked entry by entry by the decoder; deeper entries
// are summed and searched eight at a time.
constexpr uint32_t MODEL_NEAR = 16;
// The entries whose preceding sums the encoder keeps (front[]), whole blocks
// of eight.  Two blocks: more cost the encoder of a skewed model more in
// block additions than they save in deep sums.
constexpr uint32_t MODEL_FRONT = 16;
// deep[] entries: blocks 2 .. 32 (the last holding slot 256), padded to
// whole blocks.
constexpr uint32_t MODEL_DEEP_SUMS = 32;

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
    // Encoder only, models with deep entries: front[k] = freq[1] + ... +
    // freq[k] for k < MODEL_FRONT, the sum before slot k + 1, so that a
    // symbol near the front is coded without a loop whose length (and so
    // its exit branch, mispredicted on most symbols) changes with every
    // symbol.  Kept by whole-block additions, whose stores later block
    // loads and single-entry loads can take straight from the store queue.
    uint16_t front[DEEP ? MODEL_FRONT : 2];
    // Encoder only, models with deep entries: deep[j] = the sum of the
    // slots MODEL_FRONT .. 8 j + MODEL_FRONT - 1, that is of the whole
    // blocks of eight from slot MODEL_FRONT up to block j + 2, so that a
    // deeper symbol costs one sum within its block.  Kept like front[].
    uint16_t deep[DEEP ? MODEL_DEEP_SUMS : 2];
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
    for (int k = 0; k < int(sizeof model->front / 2); k++)
        model->front[k] = uint16_t(AdaptiveModel<NSYM>::DEEP ? (k < m ? k : m) : 0);
    // Active slots among MODEL_FRONT .. 8 j + MODEL_FRONT - 1.
    for (int j = 0; j < int(sizeof model->deep / 2); j++) {
        const int last = std::min(m, 8 * j + int(MODEL_FRONT) - 1);
        model->deep[j] = uint16_t(AdaptiveModel<NSYM>::DEEP ? std::max(0, last - int(MODEL_FRONT) + 1) : 0);
    }
}

// front[] and deep[] from the frequencies (after a rescale).
template <int NSYM>
inline void model_front_rebuild(AdaptiveModel<NSYM> *model) {
    uint32_t sum = 0;
    model->front[0] = 0;
    for (uint32_t k = 1; k < MODEL_FRONT; k++) {
        sum += model->freq[k];
        model->front[k] = uint16_t(sum);
    }
    sum = 0;
    for (uint32_t j = 0; j < MODEL_DEEP_SUMS; j++) {
        model->deep[j] = uint16_t(sum);
        const uint32_t at = MODEL_FRONT + 8 * j;
        for (uint32_t k = at; k < at + 8 && k < uint32_t(AdaptiveModel<NSYM>::SLOTS); k++)
            sum += model->freq[k];
    }
}

// front[] after coding slot p without a rescale: the step adds MODEL_STEP
// to the sums that hold slot p (k >= p), one row of a table added block by
// block (row MODEL_FRONT, all zero, for any deeper p).  An exchange of
// slots p-1 and p changes the one sum that holds p-1 but not p (k = p-1),
// by d, the new freq[p-1] minus the old: a scalar step on the exchange's
// own (rare) path.  An exchange of slots MODEL_FRONT and MODEL_FRONT+1
// touches no sum kept.
struct FrontSteps {
    alignas(16) uint16_t row[MODEL_FRONT + 1][MODEL_FRONT];
    constexpr FrontSteps() : row{} {
        for (uint32_t p = 0; p <= MODEL_FRONT; p++)
            for (uint32_t k = 0; k < MODEL_FRONT; k++) row[p][k] = uint16_t(k >= p ? MODEL_STEP : 0);
    }
};
inline constexpr FrontSteps kFrontSteps{};

// The same for deep[], by the block q = p / 8 of slot p: the step adds to
// deep[j] for j + 2 > q (row q; rows 0 and 1, slots in front, are zero).
struct DeepSteps {
    alignas(16) uint16_t row[MODEL_DEEP_SUMS + 1][MODEL_DEEP_SUMS];
    constexpr DeepSteps() : row{} {
        for (uint32_t q = 0; q <= MODEL_DEEP_SUMS; q++)
            for (uint32_t j = 0; j < MODEL_DEEP_SUMS; j++)
                row[q][j] = uint16_t(q >= 2 && j + 2 > q ? MODEL_STEP : 0);
    }
};
inline constexpr DeepSteps kDeepSteps{};

// Adds a table row to n sums, block by block.
inline void model_sums_add(uint16_t *sums, const uint16_t *row, uint32_t n) {
#ifdef TESSALOOM_X86_SSE2
    x86::sums_add(sums, row, n);
#else
    for (uint32_t k = 0; k < n; k++) sums[k] = uint16_t(sums[k] + row[k]);
#endif
}

template <int NSYM>
inline void model_front_step(AdaptiveModel<NSYM> *model, uint32_t p) {
    model_sums_add(model->front, kFrontSteps.row[p < MODEL_FRONT ? p : MODEL_FRONT], MODEL_FRONT);
    // A skewed model rarely steps a deep entry, and then skips the blocks.
    if (p >= MODEL_FRONT) model_sums_add(model->deep, kDeepSteps.row[p >> 3], MODEL_DEEP_SUMS);
}

// front[] and deep[] after the exchange of slots p-1 and p that followed the
// step (d = the new freq[p-1] minus the old).  Only a sum holding one of
// the two slots changes: front[p-1] (p-1 in front, p not); deep[p/8 - 2]
// when p starts a deep block (p-1 in it, p not); and when p is the first
// deep slot every deep sum past the first, which held the larger entry
// there and now the smaller.
template <int NSYM>
inline void model_front_exchange(AdaptiveModel<NSYM> *model, uint32_t p) {
    const uint16_t d = uint16_t(model->freq[p - 1] - model->freq[p]);
    if (p <= MODEL_FRONT) model->front[p - 1] = uint16_t(model->front[p - 1] + d);
    if (p == MODEL_FRONT) {
        for (uint32_t j = 1; j < MODEL_DEEP_SUMS; j++) model->deep[j] = uint16_t(model->deep[j] - d);
    } else if (p > MODEL_FRONT && p % 8 == 0) {
        model->deep[p / 8 - 2] = uint16_t(model->deep[p / 8 - 2] + d);
    }
}

// The sum before a slot p > MODEL_FRONT: front, whole deep blocks, and the
// first p mod 8 entries of p's block.
template <int NSYM>
inline uint32_t model_cum_deep_sums(const AdaptiveModel<NSYM> *model, uint32_t p) {
    const uint32_t q = p >> 3;
    uint32_t within = 0;
#ifdef TESSALOOM_X86_SSE2
    within = x86::freq_sum_lanes(&model->freq[8 * q], p & 7);
#else
    for (uint32_t k = 8 * q; k < p; k++) within += model->freq[k];
#endif
    return uint32_t(model->front[MODEL_FRONT - 1]) + model->deep[q - 2] + within;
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

// The slot whose cumulative interval holds c (c < total), and in *cum the
// sum of the frequencies before it: a linear walk over the first entries,
// then blocks of eight.  A model without deep entries is only walked (the
// walk ends at the last active entry at the latest, since c < total).
template <int NSYM>
inline uint32_t model_find(const AdaptiveModel<NSYM> *model, uint32_t c, uint32_t *cum) {
    uint32_t p = 1, sum = 0;
#ifdef TESSALOOM_X86_SSE2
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

// Codes the active symbol s and adapts.  A model without deep entries walks
// to its symbol comparing symbols.  Otherwise slot_of gives the slot at once
// (and is kept in step with the exchange); near the front front[] holds the
// sum before it, deeper a vector sum makes it.
template <int NSYM>
inline void model_encode(AdaptiveModel<NSYM> *model, RangeEncoder *enc, uint32_t s) {
    uint32_t p = 1, cum = 0;
    if constexpr (!AdaptiveModel<NSYM>::DEEP) {
        while (model->symbol[p] != s) cum += model->freq[p++];
    } else {
        p = model->slot_of[s];
        cum = p > MODEL_FRONT ? model_cum_deep_sums(model, p) : model->front[p - 1];
    }
    rc_encode(enc, cum, model->freq[p], model->total);
    const uint32_t stepped = model->total + MODEL_STEP;
    const bool exchanged = model_update(model, p);
    if constexpr (AdaptiveModel<NSYM>::DEEP) {
        if (model->total != stepped) {
            model_front_rebuild(model);
        } else {
            model_front_step(model, p);
            if (exchanged) model_front_exchange(model, p);
        }
        if (exchanged) {
            model->slot_of[s] = uint16_t(p - 1);
            model->slot_of[model->symbol[p]] = uint16_t(p);
        }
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
