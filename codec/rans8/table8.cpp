#include "rans8/table8.h"

#include <cstdlib>
#include <cstring>

namespace tessaloom {

void table8_fill_coder(SymbolCoder *sc, uint32_t f, uint32_t c, const CoderRule &rule) {
    symbol_coder_init(*sc, c, f, rule.scale_bits);
    sc->limit -= rule.limit_adjust;
}

uint8_t *table8_put_entry(uint8_t *p, int s, const uint32_t listed[256], int *run) {
    if (*run > 0) {
        --*run;
        return p;
    }
    *p++ = uint8_t(s);
    if (s > 0 && listed[s - 1]) {
        int t = s + 1;
        while (t < 256 && listed[t]) t++;
        *run = t - s - 1;
        *p++ = uint8_t(*run);
    }
    return p;
}

uint8_t *table8_put_freq(uint8_t *p, uint32_t f) {
    if (f < 128) {
        *p++ = uint8_t(f);
    } else {
        *p++ = uint8_t(0x80 | (f >> 8));
        *p++ = uint8_t(f & 0xFF);
    }
    return p;
}

uint8_t *table8_write(uint8_t *p, const uint32_t F[256], SymbolCoder *coders, const CoderRule &rule) {
    int run = 0;
    uint32_t c = 0;
    for (int s = 0; s < 256; s++) {
        if (!F[s]) continue;
        p = table8_put_entry(p, s, F, &run);
        p = table8_put_freq(p, F[s]);
        if (coders) table8_fill_coder(&coders[s], F[s], c, rule);
        c += F[s];
    }
    *p++ = 0;
    return p;
}

int table8_next(Table8Cursor *cur, Table8List *list) {
    if (list->run > 0) {
        // Checked when the run byte was read: the run stays within 255.
        list->run--;
        return ++list->last;
    }
    if (cur->p >= cur->end) return TABLE8_BAD;
    const int s = *cur->p++;
    if (list->last < 0) {
        list->last = s;
        return s;
    }
    if (s == 0) return TABLE8_END;
    if (s == list->last + 1) {
        if (cur->p >= cur->end) return TABLE8_BAD;
        const int r = *cur->p++;
        if (s + r > 255) return TABLE8_BAD;
        list->run = r;
    }
    list->last = s;
    return s;
}

int table8_get_freq(Table8Cursor *cur) {
    if (cur->p >= cur->end) return -1;
    int f = *cur->p++;
    if (f & 0x80) {
        if (cur->p >= cur->end) return -1;
        f = ((f & 0x7F) << 8) | *cur->p++;
    }
    return f;
}

void table8_count_bytes(const uint8_t *in, size_t n, uint32_t F[256]) {
    // Eight interleaved tables keep repeated bytes from serialising on one
    // counter; their sum is the plain count.
    uint32_t T[8][256];
    std::memset(T, 0, sizeof T);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        T[0][in[i]]++;
        T[1][in[i + 1]]++;
        T[2][in[i + 2]]++;
        T[3][in[i + 3]]++;
        T[4][in[i + 4]]++;
        T[5][in[i + 5]]++;
        T[6][in[i + 6]]++;
        T[7][in[i + 7]]++;
    }
    for (; i < n; i++) T[0][in[i]]++;
    for (int s = 0; s < 256; s++)
        F[s] = T[0][s] + T[1][s] + T[2][s] + T[3][s] + T[4][s] + T[5][s] + T[6][s] + T[7][s];
}

namespace {

// Counts pairs of the quarters [1, q], [q+1, 2q], ... into F (a, b) and G
// (c, d), each quarter starting from the byte before it.
void count_quarters(const uint8_t *in, size_t q, uint32_t (*F)[256], uint32_t (*G)[256]) {
    const uint8_t *a = in, *b = in + q, *c = in + 2 * q, *d = in + 3 * q;
    for (size_t i = 1; i <= q; i++) {
        F[a[i - 1]][a[i]]++;
        F[b[i - 1]][b[i]]++;
        G[c[i - 1]][c[i]]++;
        G[d[i - 1]][d[i]]++;
    }
}

}  // namespace

void table8_count_pairs(const uint8_t *in, size_t n, uint32_t (*F)[256]) {
    if (n < 2) return;
    // Four quarters counted side by side, so that every pair (in[i-1], in[i])
    // is counted exactly once.  Large inputs count half of the quarters in a
    // second table, added in afterwards, so that repeated pairs in
    // neighbouring quarters do not wait on one counter.
    const size_t q = (n - 1) / 4;
    uint32_t(*G)[256] = n > 500000 ? static_cast<uint32_t(*)[256]>(std::calloc(256, sizeof *G)) : nullptr;
    count_quarters(in, q, F, G ? G : F);
    if (G) {
        for (int c = 0; c < 256; c++)
            for (int s = 0; s < 256; s++) F[c][s] += G[c][s];
        std::free(G);
    }
    for (size_t i = 4 * q + 1; i < n; i++) F[in[i - 1]][in[i]]++;
}

}  // namespace tessaloom
