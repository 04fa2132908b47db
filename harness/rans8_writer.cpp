// Writers of the 4x8 streams (docs/formats/rans8.md) and of the early 32-way
// streams (docs/formats/rans32.md), which share the 4x8 table layout.
#include <algorithm>

#include "harness/lane_writer.h"

namespace harness {
namespace {

using namespace writer;

// A frequency in one byte below 128, else in two (15 bits).  `zero_means`
// is the frequency that a written 0 stands for (0: none); such a frequency
// is written either way at random.
void put_freq(StreamRng &rng, Bytes &out, uint32_t f, uint32_t zero_means) {
    if (f == zero_means && rng.chance(2)) {
        out.push_back(0);
    } else if (f < 128) {
        out.push_back(uint8_t(f));
    } else {
        out.push_back(uint8_t(0x80 | f >> 8));
        out.push_back(uint8_t(f & 0xFF));
    }
}

// A symbol table: the listed symbols with their frequencies, then 0.
void put_table(StreamRng &rng, Bytes &out, const Row &r, uint32_t zero_means) {
    std::vector<int> members;
    for (int s = 0; s < 256; s++)
        if (r.f[s]) members.push_back(s);
    put_list(rng, out, members, [&](int s) { put_freq(rng, out, r.f[s], zero_means); });
    out.push_back(0);
}

struct Layout {
    unsigned bits;       // table precision
    uint32_t lower;      // state lower bound
    unsigned word_bits;  // renormalisation unit
    int max_words;
    uint32_t lanes;
    bool tail_renorm;  // order 0: the last n mod lanes positions renormalise
    uint32_t total;     // table total
    bool full_allowed;  // 2^bits is accepted as a total too
};

// The table, states and words of `data` under `layout`.
Bytes body(StreamRng &rng, const Layout &L, int order, const Bytes &data) {
    const uint32_t n = uint32_t(data.size());
    const uint32_t scale = 1u << L.bits;
    Bytes out;
    std::vector<Row> rows(order ? 256 : 1);
    std::vector<Slot> slots;
    auto pick_total = [&]() {
        return !L.full_allowed || rng.chance(2) ? L.total : scale;
    };
    if (order == 0) {
        bool need[256] = {};
        uint32_t distinct = 0;
        for (uint8_t b : data) distinct += !need[b], need[b] = true;
        if (distinct == 0) need[rng.below(256)] = true, distinct = 1;  // a table lists one symbol at least
        rows[0] = random_row(rng, need, pick_total());
        put_table(rng, out, rows[0], 0);
        slots = schedule_o0(n, L.lanes, L.tail_renorm);
    } else {
        slots = schedule_o1(n, L.lanes, data);
        static thread_local bool need[256][256];
        for (auto &r : need) std::fill(r, r + 256, false);
        bool listed[256] = {};
        for (const Slot &s : slots) need[s.ctx][data[s.pos]] = listed[s.ctx] = true;
        // Contexts nothing is read in, with rows of their own.
        for (uint32_t i = rng.chance(3) ? rng.below(6) : 0; i-- > 0;) {
            const int c = int(rng.below(256));
            if (!listed[c]) listed[c] = true, need[c][rng.below(256)] = true;
        }
        // A list cannot be empty (its first byte is always a value): a
        // stream of no bytes still lists one context.
        if (slots.empty()) {
            const int c = int(rng.below(256));
            listed[c] = need[c][rng.below(256)] = true;
        }
        std::vector<int> contexts;
        for (int c = 0; c < 256; c++)
            if (listed[c]) contexts.push_back(c);
        put_list(rng, out, contexts, [&](int c) {
            rows[size_t(c)] = random_row(rng, need[c], pick_total());
            put_table(rng, out, rows[size_t(c)], scale);
        });
        out.push_back(0);
    }
    const auto steps = steps_of(slots, data, rows.data(), order != 0);
    const LaneCode code =
        code_lanes(rng, {L.bits, L.lower, L.word_bits, L.max_words}, steps, L.lanes, rng.chance(4));
    for (uint32_t x : code.states) put_le32(out, x);
    append(out, code.words);
    return out;
}

}  // namespace

WrittenStream write_rans8(StreamRng &rng, int order, uint32_t max_len) {
    WrittenStream w;
    w.decoded = random_data(rng, random_length(rng, max_len));
    const Layout L{12, 1u << 23, 8, 2, 4, true, 4095, true};
    const Bytes b = body(rng, L, order, w.decoded);
    w.bytes.push_back(uint8_t(order));
    put_le32(w.bytes, uint32_t(b.size()));  // stream length - 9
    put_le32(w.bytes, uint32_t(w.decoded.size()));
    append(w.bytes, b);
    return w;
}

WrittenStream write_rans32(StreamRng &rng, int order, uint32_t max_len) {
    WrittenStream w;
    w.decoded = random_data(rng, random_length(rng, max_len));
    // Order-0 tables total 4095 here, never 4096: the 4x8 reader's
    // allowance is not part of this format (a lone symbol with all 4096
    // slots is refused).
    const Layout L = order == 0 ? Layout{12, 1u << 15, 16, 1, 32, false, 4095, false}
                                : Layout{9, 1u << 15, 16, 1, 32, true, 512, true};
    put_le32(w.bytes, uint32_t(w.decoded.size()));
    append(w.bytes, body(rng, L, order, w.decoded));
    return w;
}

}  // namespace harness
