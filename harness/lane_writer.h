// Pieces shared by the stream writers of harness/stream_writer.h: the
// backward lane coder, the lane schedules, the value lists of the tables,
// frequency rows, varints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "harness/stream_writer.h"

namespace harness::writer {

using Bytes = std::vector<uint8_t>;

// How a decoder renormalises: states at least `lower`, a step shifts by
// `shift` (the table precision), then while the state is below `lower`, at
// most `max_words` times, it takes in a word of `word_bits` bits.
struct LaneRule {
    unsigned shift;
    uint32_t lower;
    unsigned word_bits;
    int max_words;
};

// One decoding step: the lane, the symbol's frequency and start in its
// table, and whether the decoder renormalises after it (trailing order-0
// positions of the 16-bit codecs are read without).
struct Step {
    uint32_t lane;
    uint32_t f, c;
    bool renorm;
};

struct LaneCode {
    std::vector<uint32_t> states;  // initial decoder states, lane 0 first
    Bytes words;                   // words in reading order, little-endian
};

// Codes `steps` (in decoding order) so that every lane ends at `lower`.
// With `wide_start`, a lane's first state may be anywhere below 2^32
// instead of 2^31.
LaneCode code_lanes(StreamRng &rng, const LaneRule &rule, const std::vector<Step> &steps, uint32_t lanes,
                    bool wide_start);

// A position in decoding order: lane, output position and order-1 context.
struct Slot {
    uint32_t lane, pos;
    uint8_t ctx;
    bool renorm;
};

// Order 0 over `lanes` lanes: position k to lane k mod lanes; the trailing
// n mod lanes positions renormalise only when `tail_renorm`.
std::vector<Slot> schedule_o0(uint32_t n, uint32_t lanes, bool tail_renorm);
// Order 1: with q = n / lanes, lane k < lanes - 1 owns [kq, (k+1)q), the last
// lane the rest; rounds over the lanes, then the last lane's excess alone;
// each share starts in context 0.
std::vector<Slot> schedule_o1(uint32_t n, uint32_t lanes, const Bytes &data);

// A frequency row: f[s] and the start c[s] (slots ascending by symbol).
struct Row {
    uint32_t f[256] = {};
    uint32_t c[256] = {};
    void finish();  // fills c from f
    uint32_t total() const;
};

// A row over the symbols marked in `need` (each gets at least 1) plus some
// random others among those marked in `allow` (null: any), summing to
// exactly `total` (>= the count of needed ones).
Row random_row(StreamRng &rng, const bool need[256], uint32_t total, const bool *allow = nullptr);

// Applies the rows to a schedule (order 0: rows[0] only).
std::vector<Step> steps_of(const std::vector<Slot> &slots, const Bytes &data, const Row *rows, bool order1);

// Writes ascending `members` in the list form shared by the formats: the
// first member as a byte; a later one as a byte unless a run covers it;
// after a written member whose predecessor is listed, a run byte counting
// the members it covers next (drawn at random up to all consecutive ones).
// `entry(v)` is called after each member's bytes.  No terminator.
template <class Entry>
void put_list(StreamRng &rng, Bytes &out, const std::vector<int> &members, Entry entry) {
    int run = 0;
    for (size_t i = 0; i < members.size(); i++) {
        const int v = members[i];
        if (run > 0) {
            run--;
        } else {
            out.push_back(uint8_t(v));
            if (i > 0 && members[i - 1] == v - 1) {
                size_t next = 0;
                while (i + next + 1 < members.size() && members[i + next + 1] == v + int(next) + 1) next++;
                run = int(rng.chance(3) ? rng.below(next + 1) : next);
                out.push_back(uint8_t(run));
            }
        }
        entry(v);
    }
}

void put_varint(Bytes &out, uint32_t v);
void put_le32(Bytes &out, uint32_t v);
void append(Bytes &out, const Bytes &more);

// The smallest power of two >= n (n >= 1).
uint32_t pow2_at_least(uint32_t n);
// A random power of two in [pow2_at_least(need), max] (max a power of two).
uint32_t random_pow2(StreamRng &rng, uint32_t need, uint32_t max);

}  // namespace harness::writer
