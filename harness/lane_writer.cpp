// The backward lane coder and the table pieces of the stream writers.
//
// Coding backwards.  A decoder step takes state x to
//     z = f * (x >> S) + (x mod 2^S) - c
// and then, while z < lower (at most max_words times), z = z << b | word.
// Given the state y a lane must hold after the step, the writer needs an x
// that the step takes to y.  Undoing k renormalisations gives z = y >> (b k)
// with words the low b-bit groups of y, read most significant first; that
// is what the decoder does exactly when every value it shifts is below
// lower, i.e. y >> (b i) < lower for i = 1..k, and, for k < max_words, y >=
// lower (y is a state, so always).  Then x is the unique state that the
// step maps to z:
//     x = (z div f) * 2^S + (z mod f) + c,
// since x mod 2^S = (z mod f) + c lies in the symbol's slots [c, c + f).
// That x must be a state (>= lower) and below the limit the writer keeps
// (2^31, or 2^32 for a lane's first state when asked), so that the step
// before has a choice too.  Every y in [lower, 2^31) has at least one such
// k: with k = 0, x is a state below 2^31 for f * 2^(lower bits - S) <= y <
// f * 2^(31 - S); each further word moves that window up by b bits, and the
// windows overlap because f * 2^(31 - S) >> b >= f * 2^(lower bits - S)
// for the rules here.  Among the valid k the writer draws one, so the states
// it writes range over the whole window, not only where an encoder keeps
// them.  Each lane starts at `lower`, where every decoder checks it ends.
#include "harness/lane_writer.h"

#include <cstdio>
#include <cstdlib>

namespace harness::writer {

LaneCode code_lanes(StreamRng &rng, const LaneRule &rule, const std::vector<Step> &steps, uint32_t lanes,
                    bool wide_start) {
    // Per stream a leaning: as few words as allowed (states high), as many
    // (states low), or a fresh draw at each step.
    const uint32_t lean = rng.below(3);
    std::vector<uint64_t> y(lanes, rule.lower);
    std::vector<size_t> first(lanes, steps.size());  // first step of each lane
    for (size_t i = 0; i < steps.size(); i++)
        if (first[steps[i].lane] == steps.size()) first[steps[i].lane] = i;
    std::vector<uint8_t> nwords(steps.size(), 0);
    std::vector<uint32_t> after(steps.size(), 0);  // y of the step, for its words
    const uint64_t mask = (uint64_t(1) << rule.word_bits) - 1;

    for (size_t i = steps.size(); i-- > 0;) {
        const Step &s = steps[i];
        const uint64_t limit = (wide_start && first[s.lane] == i) ? (uint64_t(1) << 32) : (uint64_t(1) << 31);
        const uint64_t yv = y[s.lane];
        int options[8], count = 0;
        uint64_t xs[8];
        const int kmax = s.renorm ? rule.max_words : 0;
        for (int k = 0; k <= kmax; k++) {
            bool ok = true;
            for (int j = 1; j <= k; j++) ok &= (yv >> (rule.word_bits * unsigned(j))) < rule.lower;
            if (!ok) break;  // larger k only shift further
            const uint64_t z = yv >> (rule.word_bits * unsigned(k));
            const uint64_t x = ((z / s.f) << rule.shift) + z % s.f + s.c;
            if (x >= rule.lower && x < limit) {
                options[count] = k;
                xs[count++] = x;
            }
        }
        if (count == 0) {
            std::fprintf(stderr, "lane writer: no valid step (state %llu, f %u)\n", (unsigned long long)yv, s.f);
            std::abort();
        }
        const int pick = lean == 0 ? 0 : lean == 1 ? count - 1 : int(rng.below(uint32_t(count)));
        nwords[i] = uint8_t(options[pick]);
        after[i] = uint32_t(yv);
        y[s.lane] = xs[pick];
    }

    LaneCode out;
    for (uint32_t k = 0; k < lanes; k++) out.states.push_back(uint32_t(y[k]));
    for (size_t i = 0; i < steps.size(); i++)
        for (int j = nwords[i]; j-- > 0;) {
            const uint64_t w = (uint64_t(after[i]) >> (rule.word_bits * unsigned(j))) & mask;
            for (unsigned b = 0; b < rule.word_bits; b += 8) out.words.push_back(uint8_t(w >> b));
        }
    return out;
}

std::vector<Slot> schedule_o0(uint32_t n, uint32_t lanes, bool tail_renorm) {
    std::vector<Slot> out;
    out.reserve(n);
    for (uint32_t k = 0; k < n; k++) {
        const bool tail = k >= n - n % lanes;
        out.push_back({k % lanes, k, 0, !tail || tail_renorm});
    }
    return out;
}

std::vector<Slot> schedule_o1(uint32_t n, uint32_t lanes, const Bytes &data) {
    std::vector<Slot> out;
    out.reserve(n);
    const uint32_t q = n / lanes;
    auto at = [&](uint32_t lane, uint32_t pos) {
        const uint32_t start = lane * q;
        out.push_back({lane, pos, pos == start ? uint8_t(0) : data[pos - 1], true});
    };
    for (uint32_t j = 0; j < q; j++)
        for (uint32_t k = 0; k < lanes; k++) at(k, k * q + j);
    for (uint32_t p = lanes * q; p < n; p++) at(lanes - 1, p);
    return out;
}

void Row::finish() {
    uint32_t t = 0;
    for (int s = 0; s < 256; s++) {
        c[s] = t;
        t += f[s];
    }
}

uint32_t Row::total() const {
    uint32_t t = 0;
    for (uint32_t v : f) t += v;
    return t;
}

Row random_row(StreamRng &rng, const bool need[256], uint32_t total, const bool *allow) {
    Row r;
    std::vector<int> members;
    for (int s = 0; s < 256; s++)
        if (need[s]) members.push_back(s);
    // Others: none, a few, or every symbol.
    const uint32_t shape = rng.below(4);
    const uint32_t room = total > members.size() ? total - uint32_t(members.size()) : 0;
    if (shape > 0 && room > 0) {
        const uint32_t want = shape == 3 ? 256 : rng.range(1, shape == 1 ? 3 : 40);
        for (uint32_t i = 0, added = 0; i < 512 && added < want && added < room; i++) {
            const int s = shape == 3 ? int(i & 255) : int(rng.below(256));
            if (!r.f[s] && !need[s] && (!allow || allow[s])) {
                r.f[s] = 1;
                members.push_back(s);
                added++;
            }
        }
    }
    for (int s = 0; s < 256; s++)
        if (need[s]) r.f[s] = 1;
    uint32_t rest = total - uint32_t(members.size());
    // The rest: all to one member (the largest frequency a table can hold
    // next to the others), in random shares, or spread evenly.
    const uint32_t spread = rng.below(3);
    if (!members.empty() && rest > 0) {
        if (spread == 0) {
            r.f[members[rng.below(members.size())]] += rest;
        } else if (spread == 1) {
            std::vector<uint64_t> w(members.size());
            uint64_t sum = 0;
            const unsigned bits = rng.range(1, 20);
            for (auto &v : w) sum += (v = rng.below(uint64_t(1) << bits));
            uint32_t given = 0;
            if (sum > 0)
                for (size_t i = 0; i < members.size(); i++) {
                    const uint32_t g = uint32_t(uint64_t(rest) * w[i] / sum);
                    r.f[members[i]] += g;
                    given += g;
                }
            r.f[members[rng.below(members.size())]] += rest - given;
        } else {
            for (size_t i = 0; i < members.size(); i++) r.f[members[i]] += rest / uint32_t(members.size());
            r.f[members[rng.below(members.size())]] += rest % uint32_t(members.size());
        }
    }
    r.finish();
    return r;
}

std::vector<Step> steps_of(const std::vector<Slot> &slots, const Bytes &data, const Row *rows, bool order1) {
    std::vector<Step> out;
    out.reserve(slots.size());
    for (const Slot &s : slots) {
        const Row &r = rows[order1 ? s.ctx : 0];
        const uint8_t v = data[s.pos];
        out.push_back({s.lane, r.f[v], r.c[v], s.renorm});
    }
    return out;
}

void put_varint(Bytes &out, uint32_t v) {
    int groups = 1;
    while (groups < 5 && (v >> (7 * groups)) != 0) groups++;
    for (int g = groups - 1; g >= 0; g--) out.push_back(uint8_t(((v >> (7 * g)) & 0x7F) | (g ? 0x80 : 0)));
}

void put_le32(Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

void append(Bytes &out, const Bytes &more) {
    for (uint8_t b : more) out.push_back(b);
}

uint32_t pow2_at_least(uint32_t n) {
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

uint32_t random_pow2(StreamRng &rng, uint32_t need, uint32_t max) {
    uint32_t lo = pow2_at_least(need ? need : 1), steps = 0;
    for (uint32_t p = lo; p < max; p <<= 1) steps++;
    return lo << rng.below(steps + 1);
}

}  // namespace harness::writer
