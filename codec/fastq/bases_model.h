// The context model of the base stream: three tables of contexts of
// different orders (the previous k bases, k up to BASES_ORDER_MAX), each
// predicting a base as two binary decisions, and a logistic mixer that
// weighs their predictions bit by bit.
//
// A base s in 0..3 (A C G T) is coded as its high bit at node 0, then its
// low bit at node 1 + high bit.  Each context holds four 16-bit cells:
// cell 0 packs the three nodes' visit counts (5 bits each, saturating at
// 31), cells 1..3 the nodes' probabilities of a 1 in units of 2^-16, stored
// XOR 0x8000 so that a zeroed table starts every node at one half.  A node
// seen n times moves 1 / (n + 1.5) of the way towards each new bit: an
// average of what it saw while n is small, a slowly forgetting one after.
//
// Contexts are laid out in groups of sixteen (128 bytes, two cache lines)
// that differ only in their two most recent bases; the group is found from
// the k - 2 older bases (directly when 4^(k-2) groups fit in the table, else
// by a multiplicative hash).  The group of the context two bases ahead is
// thus known before the current base is coded, and is fetched while the
// current and the next base are: two bases' time to hide a miss.
//
// The mixer adds the stretched predictions with weights chosen by the node
// and by how often the highest-order context has seen that node, squashes
// the sum into the coded probability, and moves each weight along its
// input's share of the coding error.
//
// Everything is integer arithmetic on values of fixed width, so that the
// encoder and decoder (on any target) follow the same path bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fastq/bases_format.h"
#include "fastq/logistic.h"

namespace tessaloom::fastq {

inline constexpr int BASES_TABLES = 3;
inline constexpr int BASES_ORDER_MIN = 2;
inline constexpr int BASES_ORDER_MAX = 24;
// Each table holds at most 2^BASES_TABLE_BITS_MAX contexts of 8 bytes.
inline constexpr int BASES_TABLE_BITS_MAX = 22;
inline constexpr int BASES_TABLE_BITS_MIN = 10;
inline constexpr int COUNT_BITS = 5;
inline constexpr uint32_t COUNT_MAX = (1u << COUNT_BITS) - 1;
// Mixer: one weight per table and a bias, per node and highest-order count.
inline constexpr int MIX_INPUTS = BASES_TABLES + 1;
inline constexpr int MIX_SETS = 3 * (COUNT_MAX + 1);
inline constexpr int MIX_BIAS = 256;
inline constexpr int32_t MIX_WEIGHT_LIMIT = 1 << 22;
inline constexpr int32_t MIX_WEIGHT_START = 26000;  // about 0.4 in 16.16
inline constexpr int MIX_SHIFT = 11;

// 32768 / (n + 1.5), n = 0 .. COUNT_MAX.
struct RateTable {
    uint32_t r[COUNT_MAX + 1];
};
constexpr RateTable make_rates() {
    RateTable t{};
    for (uint32_t n = 0; n <= COUNT_MAX; n++) t.r[n] = (32768u * 2 + (2 * n + 3) / 2) / (2 * n + 3);
    return t;
}
inline constexpr RateTable NODE_RATE = make_rates();

struct ContextTable {
    uint16_t *cells;       // 4 << bits cells
    uint32_t order;        // bases of context, BASES_ORDER_MIN .. BASES_ORDER_MAX
    uint32_t group_bits;   // log2 of the groups of sixteen contexts
    uint64_t prefix_mask;  // the order - 2 older bases
    uint32_t hashed;       // 1 when 4^(order-2) > 2^group_bits
};

struct BasesModel {
    ContextTable table[BASES_TABLES];
    int32_t weight[MIX_SETS][MIX_INPUTS];
    uint64_t hist;  // previous bases, the most recent in the low two bits
    // The groups of the next two bases' contexts, computed when they were
    // fetched: ahead[t][k & 1] for the base coded at step k.
    uint32_t ahead[BASES_TABLES][2];
    uint32_t step;
    void *memory;
};

// What the stream says of the model: the three orders (lowest first) and
// the largest table, as log2 of its contexts.
struct ModelShape {
    uint8_t order[BASES_TABLES];
    uint8_t max_bits;
};
inline constexpr uint32_t BASES_SHAPE_BYTES = BASES_TABLES + 1;

// log2 of the contexts of a table of the given order for a block of nsym
// bases: enough for every context the block can visit (twice: its reverse
// complement too), at most max_bits, and no more than the order can use.
inline uint32_t table_bits(uint32_t order, uint32_t max_bits, uint64_t nsym) {
    uint32_t bits = BASES_TABLE_BITS_MIN;
    while (bits < max_bits && (uint64_t(1) << bits) < 2 * nsym) bits++;
    if (bits > 2 * order) bits = 2 * order;
    return bits;
}

// Bytes model_init allocates for this shape and nsym bases (table_alloc
// starts the groups on 128-byte boundaries): at most 3 x 8 x 2^22 bytes
// (96 MiB), and, for a small block, no more than some 3 x 32 bytes per
// base (but 8 KiB a table at least).
inline uint64_t model_bytes(const ModelShape &shape, uint64_t nsym) {
    uint64_t n = 0;
    for (int t = 0; t < BASES_TABLES; t++) n += uint64_t(8) << table_bits(shape.order[t], shape.max_bits, nsym);
    return n;
}

// Whether a shape read from a stream is one this model can take.
inline bool shape_valid(const ModelShape &shape) {
    for (int t = 0; t < BASES_TABLES; t++)
        if (shape.order[t] < BASES_ORDER_MIN || shape.order[t] > BASES_ORDER_MAX) return false;
    return shape.max_bits >= BASES_TABLE_BITS_MIN && shape.max_bits <= BASES_TABLE_BITS_MAX;
}

// Allocates zeroed tables; false when memory is short.  The shape must be
// valid.
bool model_init(BasesModel *m, const ModelShape &shape, uint64_t nsym);
void model_free(BasesModel *m);

inline uint32_t table_group(const ContextTable *t, uint64_t prefix) {
    prefix &= t->prefix_mask;
    if (!t->hashed) return uint32_t(prefix);
    return uint32_t(((prefix + 1) * 0x9E3779B97F4A7C15ull) >> (64 - t->group_bits));
}

// The cells of the context made of the bases in h (most recent lowest).
inline uint16_t *table_context(const ContextTable *t, uint64_t h) {
    const uint32_t slot = (table_group(t, h >> 4) << 4) | uint32_t(h & 15);
    return t->cells + (size_t(slot) << 2);
}

inline void prefetch(const void *p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Moves node `node` of context c towards bit.  The step is computed on
// 32 bits: |target - p| < 2^16 and the rate is below 2^15.
inline void node_update(uint16_t *c, int node, int bit) {
    const uint32_t shift = uint32_t(node) * COUNT_BITS;
    const uint32_t n = (c[0] >> shift) & COUNT_MAX;
    const int32_t p = int32_t(c[1 + node] ^ 0x8000u);
    const int32_t target = bit ? 65535 : 0;
    const int32_t np = p + ((target - p) * int32_t(NODE_RATE.r[n]) >> 15);
    c[1 + node] = uint16_t(uint32_t(np) ^ 0x8000u);
    c[0] = uint16_t(c[0] + (uint32_t(n < COUNT_MAX) << shift));
}

inline int node_stretch(const uint16_t *c, int node) { return stretch((c[1 + node] ^ 0x8000u) >> 4); }

inline uint32_t node_count(const uint16_t *c, int node) {
    return (c[0] >> (uint32_t(node) * COUNT_BITS)) & COUNT_MAX;
}

// Codes one bit of the symbol at `node` through the mixer.  CODE(bit, p)
// codes (encoder) or decodes (decoder, bit ignored) with p = P(1) in units
// of 2^-12 and returns the bit.
template <class Code>
inline int model_bit(BasesModel *m, uint16_t *const ctx[BASES_TABLES], int node, int bit, Code &code) {
    int st[MIX_INPUTS];
    for (int t = 0; t < BASES_TABLES; t++) st[t] = node_stretch(ctx[t], node);
    st[BASES_TABLES] = MIX_BIAS;
    int32_t *w = m->weight[node * (COUNT_MAX + 1) + node_count(ctx[BASES_TABLES - 1], node)];
    int64_t dot = 0;
    for (int i = 0; i < MIX_INPUTS; i++) dot += int64_t(w[i]) * st[i];
    int p = squash(int(dot >> 16));
    bit = code(bit, uint32_t(p));
    const int32_t err = ((bit << PROB_BITS) - p);
    for (int i = 0; i < MIX_INPUTS; i++) {
        int32_t nw = w[i] + ((st[i] * err) >> MIX_SHIFT);
        if (nw > MIX_WEIGHT_LIMIT) nw = MIX_WEIGHT_LIMIT;
        if (nw < -MIX_WEIGHT_LIMIT) nw = -MIX_WEIGHT_LIMIT;
        w[i] = nw;
    }
    for (int t = 0; t < BASES_TABLES; t++) node_update(ctx[t], node, bit);
    return bit;
}

// Codes base s (encoder) or decodes one (decoder) after the bases in
// m->hist, and appends it to the history.  The group of the current
// context is the one fetched two bases ago: (hist >> 4) then was hist.
template <class Code>
inline int model_symbol(BasesModel *m, int s, Code &code) {
    uint16_t *ctx[BASES_TABLES];
    const uint32_t lane = m->step++ & 1;
    for (int t = 0; t < BASES_TABLES; t++) {
        const ContextTable *tab = &m->table[t];
        const uint32_t slot = (m->ahead[t][lane] << 4) | uint32_t(m->hist & 15);
        ctx[t] = tab->cells + (size_t(slot) << 2);
        const uint32_t next = table_group(tab, m->hist);
        m->ahead[t][lane] = next;
        const uint16_t *g = tab->cells + (size_t(next) << 6);
        prefetch(g);
        prefetch(g + 32);
    }
    const int hi = model_bit(m, ctx, 0, s >> 1, code);
    const int lo = model_bit(m, ctx, 1 + hi, s & 1, code);
    s = (hi << 1) | lo;
    m->hist = (m->hist << 2) | uint64_t(s);
    return s;
}

// Steps backwards through a read's bytes giving the complements of its
// bases (3 - code), skipping the bytes that are no base.
struct ReverseBases {
    const uint8_t *read;
    size_t left;
    uint64_t h = 0;  // the complements given so far, the latest lowest
    bool next() {
        while (left) {
            const uint32_t code = base_code(read[--left]);
            if (code <= 3) {
                h = (h << 2) | uint64_t(3 - code);
                return true;
            }
        }
        return false;
    }
};

// Bases the learning pass looks ahead to fetch contexts.
inline constexpr int LEARN_AHEAD = 8;
// The tables that learn reverse complements: all but the lowest order,
// which sees every context often enough on one strand (and learning it
// costs a fifth of the time for a few bytes in a thousand).
inline constexpr int LEARN_FROM = 1;

// Teaches the tables the reverse complement of a read (its bytes), each
// table from the first position whose whole context lies inside the read.
// Encoder and decoder call it after each read, on the same bytes.  All the
// bases are known, so a cursor runs LEARN_AHEAD bases ahead: it finds and
// fetches each context, and keeps it in a ring for the update.
inline void model_learn_reverse(BasesModel *m, const uint8_t *read, size_t n) {
    constexpr int LEARNERS = BASES_TABLES - LEARN_FROM;
    uint16_t *ring[LEARN_AHEAD][LEARNERS];
    uint8_t sym[LEARN_AHEAD];
    ReverseBases lead{read, n};
    uint64_t found = 0;  // bases the cursor has passed
    auto find_next = [&]() {
        if (!lead.next()) return;
        const uint32_t k = uint32_t(found++ % LEARN_AHEAD);
        sym[k] = uint8_t(lead.h & 3);
        for (int i = 0; i < LEARNERS; i++) {
            ring[k][i] = table_context(&m->table[LEARN_FROM + i], lead.h >> 2);
            prefetch(ring[k][i]);
        }
    };
    for (int i = 0; i < LEARN_AHEAD; i++) find_next();
    for (uint64_t j = 0; j < found; j++) {
        const uint32_t k = uint32_t(j % LEARN_AHEAD);
        const int s = sym[k];
        for (int i = 0; i < LEARNERS; i++) {
            if (j < m->table[LEARN_FROM + i].order) continue;
            uint16_t *c = ring[k][i];
            node_update(c, 0, s >> 1);
            node_update(c, 1 + (s >> 1), s & 1);
        }
        find_next();  // into slot k, now free
    }
}

}  // namespace tessaloom::fastq
