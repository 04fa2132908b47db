// The fast model of the base stream: one table of order-k contexts (the
// previous k bases), each holding four 8-bit counts, one per base, and the
// byte-wise range coder (range/range_coder.h) coding each base as one of
// four symbols.
//
// A context's slot is a 32-bit value, base s counted in bits 8s..8s+7
// (read and written by shifts, so the bytes' order in memory does not
// matter).  Base s gets the frequency count_s + 1 of the total
// sum(count) + 4, at most 4 x 256 = 1024, far below the coder's limit:
// no base is ever impossible.  After a base its count grows (fast_update);
// when that would pass 255 all four counts are first halved (rounding
// down), so the slot forgets slowly and the counts never overflow.
//
// Slots are laid out in groups of sixteen (64 bytes, one cache line) that
// differ only in their two most recent bases; the group is found from the
// k - 2 older bases (directly when 4^(k-2) groups fit in the table, else
// by a multiplicative hash).  The group of the context two bases ahead is
// therefore known before the current base is coded, and is fetched while
// the current and the next base are.
//
// After each read the table may also learn the read's reverse complement
// (a shape flag): reads come from either strand, so a context seen on one
// predicts the other's.  Nothing is coded for it.
//
// Integer arithmetic throughout: every target takes the same path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fastq/bases_format.h"
#include "range/range_coder.h"

namespace tessaloom::fastq {

inline constexpr uint32_t FAST_ORDER_MIN = 2;
inline constexpr uint32_t FAST_ORDER_MAX = 24;
// The table holds at most 2^FAST_TABLE_BITS_MAX slots of 4 bytes (64 MiB).
inline constexpr uint32_t FAST_TABLE_BITS_MIN = 10;
inline constexpr uint32_t FAST_TABLE_BITS_MAX = 24;
inline constexpr uint32_t FAST_COUNT_MAX = 255;
inline constexpr uint32_t FAST_STEP = 2;
inline constexpr uint32_t FAST_STEP_SHIFT = 2;
// Shape flags: bit 0, learn each read's reverse complement; bit 1, the
// bases are coded in lanes (bases_lanes.h); the other bits are refused.
inline constexpr uint8_t FAST_LEARN_REVERSE = 1;
inline constexpr uint8_t FAST_IN_LANES = 2;
inline constexpr uint8_t FAST_FLAGS = FAST_LEARN_REVERSE | FAST_IN_LANES;

// What the stream says of the model: order, largest table (log2 of its
// slots), flags.
struct FastShape {
    uint8_t order;
    uint8_t max_bits;
    uint8_t flags;
};
inline constexpr uint32_t FAST_SHAPE_BYTES = 3;

inline bool fast_shape_valid(const FastShape &s) {
    return s.order >= FAST_ORDER_MIN && s.order <= FAST_ORDER_MAX && s.max_bits >= FAST_TABLE_BITS_MIN &&
           s.max_bits <= FAST_TABLE_BITS_MAX && (s.flags & ~FAST_FLAGS) == 0;
}

// log2 of the table's slots for nsym bases: the least value from
// FAST_TABLE_BITS_MIN with room for twice nsym (a read and its reverse
// complement), lowered to max_bits and to the 2k bits the order can use.
inline uint32_t fast_table_bits(const FastShape &s, uint64_t nsym) {
    uint32_t bits = FAST_TABLE_BITS_MIN;
    while (bits < s.max_bits && (uint64_t(1) << bits) < 2 * nsym) bits++;
    if (bits > 2u * s.order) bits = 2u * s.order;
    return bits;
}

// Bytes fast_init allocates: 4 per slot (table_alloc aligns the groups to
// cache lines), so at most 64 MiB, and for a small block no more than 16
// bytes a base (or 4 KiB).
inline uint64_t fast_bytes(const FastShape &s, uint64_t nsym) { return uint64_t(4) << fast_table_bits(s, nsym); }

struct FastModel {
    uint32_t *slots;
    uint32_t group_bits;   // log2 of the groups of sixteen slots
    uint32_t hashed;       // 1 when 4^(order-2) groups do not fit
    uint32_t order;
    uint32_t learn;        // FAST_LEARN_REVERSE given
    uint64_t prefix_mask;  // the order - 2 older bases
    void *memory;
};

// One run of bases through the table: its history and the groups already
// found for its next two contexts.  A stream of lanes (bases_lanes.h) keeps
// one per lane over the same table.
struct FastHistory {
    uint64_t hist;   // previous bases, the most recent in the low bits
    uint32_t next;   // group of the next base's context
    uint32_t after;  // group of the context after it
};

// Allocates a zeroed table; false when memory is short.  The shape must be
// valid.
bool fast_init(FastModel *m, const FastShape &shape, uint64_t nsym);
void fast_free(FastModel *m);

inline uint32_t fast_group(const FastModel *m, uint64_t prefix) {
    prefix &= m->prefix_mask;
    if (!m->hashed) return uint32_t(prefix);
    return uint32_t(((prefix + 1) * 0x9E3779B97F4A7C15ull) >> (64 - m->group_bits));
}

// A history with no bases yet: the first two contexts have no older bases,
// so both are in the group of 0.
inline FastHistory fast_history(const FastModel *m) {
    const uint32_t g = fast_group(m, 0);
    return FastHistory{0, g, g};
}

inline uint32_t *fast_context(const FastModel *m, uint64_t h) {
    return m->slots + ((size_t(fast_group(m, h >> 4)) << 4) | size_t(h & 15));
}

inline void fast_prefetch(const void *p) {
#if defined(__GNUC__)
    __builtin_prefetch(p, 1);
#else
    (void)p;
#endif
}

// The slot of the current context, whose group was found two bases ago
// ((hist >> 4) then was hist); fetches the group of the context two bases
// on.
inline uint32_t *fast_current(const FastModel *m, FastHistory *h) {
    uint32_t *slot = m->slots + ((size_t(h->next) << 4) | size_t(h->hist & 15));
    const uint32_t later = fast_group(m, h->hist);
    h->next = h->after;
    h->after = later;
    fast_prefetch(m->slots + (size_t(later) << 4));
    return slot;
}

inline uint32_t fast_count(uint32_t v, uint32_t s) { return (v >> (8 * s)) & 0xFF; }

// A count grows by FAST_STEP and a quarter of itself: a base that keeps
// coming is trusted sooner than a linear count would, one seen once or
// twice hardly more (reads of high coverage want the first, of low
// coverage the second).  All four counts are halved first when the count
// would pass FAST_COUNT_MAX; the step is then taken from the halved count.
inline uint32_t fast_step(uint32_t c) { return FAST_STEP + (c >> FAST_STEP_SHIFT); }
inline uint32_t fast_update(uint32_t v, uint32_t s) {
    uint32_t c = fast_count(v, s), step = fast_step(c);
    if (c + step > FAST_COUNT_MAX) {
        v = (v >> 1) & 0x7F7F7F7Fu;
        c >>= 1;
        step = fast_step(c);
    }
    return v + (step << (8 * s));
}

// The cumulative frequencies of bases 0..3 before base s, and the total.
struct FastFreqs {
    uint32_t cum1, cum2, cum3, total;
};
inline FastFreqs fast_freqs(uint32_t v) {
    const uint32_t c0 = (v & 0xFF) + 1, c1 = ((v >> 8) & 0xFF) + 1;
    const uint32_t c2 = ((v >> 16) & 0xFF) + 1, c3 = (v >> 24) + 1;
    return {c0, c0 + c1, c0 + c1 + c2, c0 + c1 + c2 + c3};
}

// The start of base s's interval, selected without a branch on s.
inline uint32_t fast_cum(const FastFreqs &f, uint32_t s) {
    uint32_t cum = s >= 1 ? f.cum1 : 0;
    cum = s >= 2 ? f.cum2 : cum;
    return s >= 3 ? f.cum3 : cum;
}

inline void fast_encode_base(const FastModel *m, FastHistory *h, RangeEncoder *enc, uint32_t s) {
    uint32_t *slot = fast_current(m, h);
    const uint32_t v = *slot;
    const FastFreqs f = fast_freqs(v);
    rc_encode(enc, fast_cum(f, s), fast_count(v, s) + 1, f.total);
    *slot = fast_update(v, s);
    h->hist = (h->hist << 2) | s;
}

// One division: with r = range / total, the base is the s whose
// [cum_s * r, cum_s+1 * r) holds the code (code / r >= cum exactly when
// code >= cum * r), so three products replace the second division.  On
// damaged input the code can lie past total * r: the decoder is then
// marked damaged (without a branch) and takes the last base, which keeps
// it inside its tables until the caller looks.  The divisor is at least 4,
// so no input divides by 0; a range below total (only after the input ran
// out, which marks the decoder damaged too) gives r = 0 and stays inside
// the tables alike.
inline uint32_t fast_decode_base(const FastModel *m, FastHistory *h, RangeDecoder *dec) {
    uint32_t *slot = fast_current(m, h);
    const uint32_t v = *slot;
    const FastFreqs f = fast_freqs(v);
    const uint32_t r = dec->range / f.total;
    const uint32_t code = dec->code;
    dec->damaged |= uint32_t(code >= f.total * r);
    // The three tests are monotone (a code past cum3 * r is past the
    // others), so the base's start is picked by selects, not branches: the
    // base is data, and a branch on it would be mispredicted about once a
    // base.
    const uint32_t p1 = f.cum1 * r, p2 = f.cum2 * r, p3 = f.cum3 * r;
    const uint32_t b1 = code >= p1, b2 = code >= p2, b3 = code >= p3;
    uint32_t start = b1 ? p1 : 0;
    start = b2 ? p2 : start;
    start = b3 ? p3 : start;
    const uint32_t s = b1 + b2 + b3;
    rc_decode_at(dec, start, r * (fast_count(v, s) + 1));
    *slot = fast_update(v, s);
    h->hist = (h->hist << 2) | s;
    return s;
}

// Bases the learning pass handles at once: their slots are found and
// fetched a batch before they are updated.
inline constexpr uint32_t FAST_LEARN_BATCH = 32;

// Teaches the table the reverse complement of a read, from the first base
// whose whole context lies inside the read.  Encoder and decoder call it
// after each read on the same bytes when the shape asks for it.  `code`
// gives an element's base code, above 3 for an exception (skipped): the
// read's bytes (base_code) or its codes alone.
//
// The slots are found a batch at a time and fetched at once, and updated
// a batch later, in order; each update reads its slot when it is made, so
// two bases of the read with one context count twice, as they would one
// by one.
template <class Code>
inline void fast_learn_reverse(const FastModel *model, const uint8_t *read, size_t n, Code code_of) {
    const FastModel m = *model;  // a local copy: the updates cannot change it
    uint32_t at[2][FAST_LEARN_BATCH];
    uint8_t sym[2][FAST_LEARN_BATCH];
    uint64_t h = 0;      // complements found so far, the latest lowest
    uint64_t found = 0;  // bases passed
    size_t left = n;
    uint32_t waiting = 0, fill = 0;  // the batch waiting for its updates, the one being found
    for (;;) {
        uint32_t k = 0;
        while (k < FAST_LEARN_BATCH && left) {
            const uint32_t code = code_of(read[--left]);
            if (code > 3) continue;
            h = (h << 2) | uint64_t(3 - code);
            if (found++ < m.order) continue;
            const uint64_t ctx = h >> 2;
            at[fill][k] = uint32_t((size_t(fast_group(&m, ctx >> 4)) << 4) | size_t(ctx & 15));
            sym[fill][k] = uint8_t(h & 3);
            fast_prefetch(m.slots + at[fill][k]);
            k++;
        }
        const uint32_t prev = fill ^ 1;
        for (uint32_t i = 0; i < waiting; i++) {
            uint32_t *slot = m.slots + at[prev][i];
            *slot = fast_update(*slot, sym[prev][i]);
        }
        waiting = k;
        fill = prev;
        if (!k) return;
    }
}

inline void fast_learn_reverse(const FastModel *m, const uint8_t *read, size_t n) {
    fast_learn_reverse(m, read, n, base_code);
}

// Codes the coded bases of the reads (exceptions skipped) into
// out[0..cap); 0 when they do not fit or memory is short.
size_t fast_encode(const uint8_t *bases, const uint32_t *lengths, size_t count, uint64_t nsym,
                   const FastShape &shape, uint8_t *out, size_t cap);

}  // namespace tessaloom::fastq
