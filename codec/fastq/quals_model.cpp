// Both sides walk the reads in the same order and keep the same tables, so
// the decoder's table for a quality is the encoder's.  The cumulative
// counts are summed in symbol order on each side (a linear walk: the
// alphabets are small, and binned ones have 4 to 8 symbols).
#include "fastq/quals_model.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "range/range_coder.h"

namespace tessaloom::fastq {

namespace {

// The tables of all contexts: counts[ctx * m + s] and totals[ctx].
struct Tables {
    uint32_t m;
    uint32_t shift;
    uint32_t positions;
    uint32_t q2_levels;
    uint32_t q3_levels;
    uint8_t q2_level[QMODEL_MAX_SYMBOLS + 1];
    uint8_t q3_level[QMODEL_MAX_SYMBOLS + 1];
    uint16_t *counts;
    uint32_t *totals;
};

bool tables_init(Tables *t, uint32_t m, const QualsShape &shape) {
    const uint64_t contexts = quals_contexts(m, shape);
    t->m = m;
    t->shift = shape.shift;
    t->positions = shape.positions;
    // q2 in q2_levels even steps of 0..m (m, no quality, in the last).
    t->q2_levels = shape.q2_levels;
    t->q3_levels = shape.q3_levels;
    for (uint32_t q = 0; q <= m; ++q) {
        t->q2_level[q] = uint8_t(q * t->q2_levels / (m + 1));
        t->q3_level[q] = uint8_t(q * t->q3_levels / (m + 1));
    }
    t->counts = static_cast<uint16_t *>(alloc_bytes(contexts * m * sizeof(uint16_t)));
    t->totals = static_cast<uint32_t *>(alloc_bytes(contexts * sizeof(uint32_t)));
    if (!t->counts || !t->totals) {
        std::free(t->counts);
        std::free(t->totals);
        return false;
    }
    for (uint64_t i = 0; i < contexts * m; ++i) t->counts[i] = 1;
    for (uint64_t i = 0; i < contexts; ++i) t->totals[i] = m;
    return true;
}

void tables_free(Tables *t) {
    std::free(t->counts);
    std::free(t->totals);
}

// Context state within a read: the symbols before the current one.
struct History {
    uint32_t q1, q2, q3;
};

inline uint32_t context_of(const Tables &t, const History &h, uint32_t pos) {
    uint32_t bucket = pos >> t.shift;
    if (bucket >= t.positions) bucket = t.positions - 1;
    const uint32_t q2 = h.q2 > h.q3 ? h.q2 : h.q3;  // m (none) when either is missing
    return ((h.q1 * t.q2_levels + t.q2_level[q2]) * t.q3_levels + t.q3_level[h.q3]) * t.positions + bucket;
}

inline void update(Tables *t, uint32_t ctx, uint32_t s) {
    uint16_t *c = t->counts + size_t(ctx) * t->m;
    c[s] = uint16_t(c[s] + QMODEL_STEP);
    uint32_t total = t->totals[ctx] + QMODEL_STEP;
    if (total > QMODEL_MAX_TOTAL) {
        total = 0;
        for (uint32_t k = 0; k < t->m; ++k) {
            c[k] = uint16_t((c[k] + 1) >> 1);
            total += c[k];
        }
    }
    t->totals[ctx] = total;
}

inline void push(History *h, uint32_t s) {
    h->q3 = h->q2;
    h->q2 = h->q1;
    h->q1 = s;
}

}  // namespace

uint64_t quals_contexts(uint32_t m, const QualsShape &shape) {
    return uint64_t(m + 1) * shape.q2_levels * shape.q3_levels * shape.positions;
}

QualsShape quals_shape(size_t size, size_t count, uint32_t q2_levels, uint32_t q3_levels, uint32_t positions) {
    // The smallest shift that puts a read of the mean length into the
    // position buckets.
    const uint64_t mean = count ? size / count : 0;
    uint32_t shift = 0;
    while (shift < QMODEL_MAX_SHIFT && (mean >> shift) >= positions) shift++;
    return {q2_levels, q3_levels, positions, shift};
}

size_t quals_model_bound(size_t size) {
    // The coder spends at most log2(65000 / 1) < 16 bits on a symbol, plus
    // its flush; the header is below 2 + QMODEL_MAX_SYMBOLS bytes.
    return 2 * size + QMODEL_MAX_SYMBOLS + 16;
}

size_t quals_model_encode(const uint8_t *quals, size_t size, const uint32_t *lengths, size_t count,
                          QualsShape shape, uint8_t *out, size_t cap) {
    uint8_t index[256];
    bool seen[256] = {};
    for (size_t i = 0; i < size; ++i) seen[quals[i]] = true;
    uint32_t m = 0;
    uint8_t symbols[256];
    for (uint32_t b = 0; b < 256; ++b)
        if (seen[b]) {
            index[b] = uint8_t(m);
            symbols[m++] = uint8_t(b);
        }
    if (m == 0 || m > QMODEL_MAX_SYMBOLS || cap < 5 + m + 5) return 0;
    if (shape.q2_levels > m + 1) shape.q2_levels = m + 1;
    if (shape.q3_levels > m + 1) shape.q3_levels = m + 1;
    if (quals_contexts(m, shape) > QMODEL_MAX_CONTEXTS) return 0;
    uint8_t *p = out;
    *p++ = uint8_t(m);
    std::memcpy(p, symbols, m);
    p += m;
    *p++ = uint8_t(shape.q2_levels);
    *p++ = uint8_t(shape.q3_levels);
    *p++ = uint8_t(shape.positions);
    *p++ = uint8_t(shape.shift);
    Tables t;
    if (!tables_init(&t, m, shape)) return 0;
    RangeEncoder enc;
    rc_enc_start(&enc, p, out + cap);
    const uint8_t *q = quals;
    for (size_t r = 0; r < count && !enc.overflow; ++r) {
        History h{m, m, m};
        for (uint32_t j = 0; j < lengths[r]; ++j) {
            const uint32_t s = index[q[j]], ctx = context_of(t, h, j);
            const uint16_t *c = t.counts + size_t(ctx) * m;
            uint32_t cum = 0;
            for (uint32_t k = 0; k < s; ++k) cum += c[k];
            rc_encode(&enc, cum, c[s], t.totals[ctx]);
            update(&t, ctx, s);
            push(&h, s);
        }
        q += lengths[r];
    }
    const uint32_t coded = rc_enc_finish(&enc);
    tables_free(&t);
    return enc.overflow ? 0 : size_t(p - out) + coded;
}

bool quals_model_decode(const uint8_t *in, size_t n, const uint32_t *lengths, size_t count, size_t size,
                        uint8_t *quals) {
    if (n < 1) return false;
    const uint32_t m = in[0];
    if (m == 0 || m > QMODEL_MAX_SYMBOLS || n < 5 + size_t(m)) return false;
    const uint8_t *symbols = in + 1;
    for (uint32_t k = 1; k < m; ++k)
        if (symbols[k] <= symbols[k - 1]) return false;
    const QualsShape shape{in[1 + m], in[2 + m], in[3 + m], in[4 + m]};
    if (shape.q2_levels < 1 || shape.q2_levels > m + 1 || shape.q3_levels < 1 || shape.q3_levels > m + 1 ||
        shape.positions < 1 || shape.positions > QMODEL_MAX_POSITIONS || shape.shift > QMODEL_MAX_SHIFT ||
        quals_contexts(m, shape) > QMODEL_MAX_CONTEXTS)
        return false;
    Tables t;
    if (!tables_init(&t, m, shape)) return false;
    RangeDecoder dec;
    rc_dec_start(&dec, in + 5 + m, in + n);
    uint8_t *q = quals;
    size_t done = 0;
    bool ok = !dec.damaged;
    for (size_t r = 0; r < count && ok; ++r) {
        // The lengths add up to size (the block checked them).
        History h{m, m, m};
        for (uint32_t j = 0; j < lengths[r]; ++j) {
            const uint32_t ctx = context_of(t, h, j);
            const uint16_t *c = t.counts + size_t(ctx) * m;
            const uint32_t total = t.totals[ctx], v = rc_get_freq(&dec, total);
            if (v >= total) {
                ok = false;
                break;
            }
            uint32_t s = 0, cum = 0;
            while (cum + c[s] <= v) cum += c[s++];
            rc_decode(&dec, cum, c[s]);
            if (dec.damaged) {
                ok = false;
                break;
            }
            q[j] = symbols[s];
            update(&t, ctx, s);
            push(&h, s);
        }
        q += lengths[r];
        done += lengths[r];
    }
    tables_free(&t);
    return ok && done == size && rc_dec_intact(&dec);
}

}  // namespace tessaloom::fastq
