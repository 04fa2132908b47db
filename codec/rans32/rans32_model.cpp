#include "rans32/rans32_model.h"

#include <cmath>

#include "rans8/normalise8.h"

namespace rans32 {

using tessaloom::Table8Cursor;
using tessaloom::Table8List;
using tessaloom::TABLE8_BAD;
using tessaloom::TABLE8_END;

void settle_total(uint32_t F[256], int M, uint32_t sum, uint32_t total) {
    if (sum < total) {
        F[M] += total - sum;
        return;
    }
    if (sum == total) return;
    const uint32_t excess = sum - total;
    if (F[M] > excess) {
        F[M] -= excess;
        return;
    }
    uint32_t rest = excess - (F[M] - 1);
    F[M] = 1;
    // Every symbol keeps 1, and at most 256 are listed, so the rest is
    // always found before the end.
    for (int s = 0; s < 256 && rest > 0; s++) {
        if (F[s] < 2) continue;
        if (F[s] > rest) {
            F[s] -= rest;
            rest = 0;
        } else {
            rest -= F[s] - 1;
            F[s] = 1;
        }
    }
}

namespace {

// Scales every count with `scaled(C)` (at least 1 results; the pass shared
// with the 4x8 codec), and settles the sum on `total`.
template <class Scale>
void normalise(uint32_t F[256], uint32_t total, Scale scaled) {
    int M;
    const uint32_t sum = tessaloom::rans8_scale_counts(F, scaled, &M);
    settle_total(F, M, sum, total);
}

}  // namespace

void normalise_o0(uint32_t F[256], uint32_t n) {
    // With n = 0 nothing is listed and the lambda never runs: M = 0 takes the
    // whole total, and the infinite ratio is never used.
    const double ratio = n ? double(O0_SCALE) / n : 0.0;
    normalise(F, O0_TOTAL, [ratio](uint32_t c) { return uint32_t(std::fma(double(c), ratio, 0.499)); });
}

void normalise_o1(uint32_t F[256], uint32_t T) {
    const double ratio = double(O1_SCALE) / T;
    normalise(F, O1_SCALE, [ratio](uint32_t c) { return uint32_t(double(c) * ratio); });
}

uint8_t *build_o0(const uint8_t *in, uint32_t n, uint8_t *p, SymbolCoder coders[256]) {
    uint32_t F[256];
    tessaloom::table8_count_bytes(in, n, F);
    normalise_o0(F, n);
    return tessaloom::table8_write(p, F, coders, O0_RULE);
}

uint8_t *build_o1(const uint8_t *in, uint32_t n, uint8_t *p, uint32_t (*F)[256],
                  SymbolCoder (*coders)[256]) {
    uint32_t T[256] = {};
    if (n == 0) {
        // No pair to count: list context 0 with symbol 0 at full scale, a
        // well-formed table for a stream that decodes to nothing.
        F[0][0] = 1;
        T[0] = 1;
    } else {
        const uint32_t W = n / LANES;
        F[0][in[0]]++;
        tessaloom::table8_count_pairs(in, n, F);
        for (int c = 0; c < 256; c++)
            for (int s = 0; s < 256; s++) T[c] += F[c][s];
        // The other 31 share starts are coded in context 0 as well.
        for (uint32_t k = 1; k < LANES; k++) F[0][in[k * W]]++;
        T[0] += LANES - 1;
    }
    int ctx_run = 0;
    for (int c = 0; c < 256; c++) {
        if (!T[c]) continue;
        normalise_o1(F[c], T[c]);
        p = tessaloom::table8_put_entry(p, c, T, &ctx_run);
        p = tessaloom::table8_write(p, F[c], coders[c], O1_RULE);
    }
    *p++ = 0;
    return p;
}

namespace {

// Reads one symbol table into `slots` (scale 2^bits, entries
// (f << (bits + 8)) | (offset << 8) | symbol).  A zero frequency becomes
// `zero_means`.  Returns false when malformed.
bool read_symbols(Table8Cursor *cur, uint32_t *slots, unsigned bits, uint32_t zero_means) {
    const uint32_t scale = 1u << bits;
    Table8List list;
    uint32_t total = 0;
    for (;;) {
        const int s = tessaloom::table8_next(cur, &list);
        if (s == TABLE8_END) return true;
        if (s == TABLE8_BAD) return false;
        const int fr = tessaloom::table8_get_freq(cur);
        if (fr < 0) return false;
        const uint32_t f = fr ? uint32_t(fr) : zero_means;
        if (f > scale - total) return false;
        for (uint32_t i = 0; i < f; i++) slots[total + i] = (f << (bits + 8)) | (i << 8) | uint32_t(s);
        total += f;
    }
}

}  // namespace

const uint8_t *read_o0(const uint8_t *p, const uint8_t *end, uint32_t slots[O0_SCALE]) {
    Table8Cursor cur = {p, end};
    return read_symbols(&cur, slots, O0_BITS, 0) ? cur.p : nullptr;
}

const uint8_t *read_o1(const uint8_t *p, const uint8_t *end, uint32_t (*slots)[O1_SCALE]) {
    Table8Cursor cur = {p, end};
    Table8List contexts;
    for (;;) {
        const int c = tessaloom::table8_next(&cur, &contexts);
        if (c == TABLE8_END) return cur.p;
        if (c == TABLE8_BAD || !read_symbols(&cur, slots[c], O1_BITS, O1_SCALE)) return nullptr;
    }
}

}  // namespace rans32
