// Writer of 4x16 streams from docs/formats/rans16.md: kernel blocks (order 0
// and 1, 4 and 32 states) and the container around them (packing and
// run-length sections, stored payloads, striped streams).
#include <algorithm>

#include "harness/lane_writer.h"

namespace harness {
namespace {

using namespace writer;

constexpr uint32_t kLower = 0x8000;  // every state is at least this
constexpr unsigned kO0Bits = 12;     // order-0 tables sum (after doubling) to 2^12

void put_alphabet(StreamRng &rng, Bytes &out, const std::vector<int> &members) {
    put_list(rng, out, members, [](int) {});
    out.push_back(0);
}

std::vector<int> members_of(const Row &r) {
    std::vector<int> m;
    for (int s = 0; s < 256; s++)
        if (r.f[s]) m.push_back(s);
    return m;
}

// Scales a row summing to 2^t up to 2^bits, as the reader's doubling does.
Row doubled(const Row &r, unsigned bits) {
    Row d = r;
    const uint32_t t = r.total();
    if (t == 0) return d;
    const uint32_t mul = (1u << bits) / t;
    for (uint32_t &f : d.f) f *= mul;
    d.finish();
    return d;
}

void put_states_and_words(Bytes &out, const LaneCode &code) {
    for (uint32_t x : code.states) put_le32(out, x);
    append(out, code.words);
}

Bytes block_o0(StreamRng &rng, const Bytes &data, uint32_t lanes) {
    bool need[256] = {};
    uint32_t distinct = 0;
    for (uint8_t b : data) distinct += !need[b], need[b] = true;
    const Row row = random_row(rng, need, random_pow2(rng, distinct, 1u << kO0Bits));
    Bytes out;
    put_alphabet(rng, out, members_of(row));
    for (int s : members_of(row)) put_varint(out, row.f[s]);
    const Row full = doubled(row, kO0Bits);
    const auto steps = steps_of(schedule_o0(uint32_t(data.size()), lanes, false), data, &full, false);
    put_states_and_words(out, code_lanes(rng, {kO0Bits, kLower, 16, 1}, steps, lanes, rng.chance(4)));
    return out;
}

// Order-1 rows written over the alphabet: a non-zero frequency as a varint,
// zeros as 00 and a count of further zeros (cut at random).
void put_row(StreamRng &rng, Bytes &out, const Row &r, const std::vector<int> &alphabet) {
    for (size_t i = 0; i < alphabet.size();) {
        if (r.f[alphabet[i]]) {
            put_varint(out, r.f[alphabet[i++]]);
            continue;
        }
        size_t zeros = 1;
        while (i + zeros < alphabet.size() && !r.f[alphabet[i + zeros]] && zeros < 256) zeros++;
        const size_t take = rng.chance(3) ? rng.range(1, uint32_t(zeros)) : zeros;
        out.push_back(0);
        out.push_back(uint8_t(take - 1));
        i += take;
    }
}

Bytes block_o1(StreamRng &rng, const Bytes &data, uint32_t lanes) {
    const uint32_t n = uint32_t(data.size());
    const auto slots = schedule_o1(n, lanes, data);
    const unsigned bits = rng.chance(2) ? 10 : 12;
    static thread_local bool need[256][256];
    bool in_alphabet[256] = {};
    for (auto &r : need) std::fill(r, r + 256, false);
    for (const Slot &s : slots) need[s.ctx][data[s.pos]] = in_alphabet[s.ctx] = in_alphabet[data[s.pos]] = true;
    in_alphabet[0] = true;
    const uint32_t extras = rng.chance(3) ? rng.below(rng.chance(4) ? 256 : 8) : 0;
    for (uint32_t i = 0; i < extras; i++) in_alphabet[rng.below(256)] = true;
    std::vector<int> alphabet;
    for (int s = 0; s < 256; s++)
        if (in_alphabet[s]) alphabet.push_back(s);

    std::vector<Row> rows(256), full(256);
    for (int c : alphabet) {
        uint32_t count = 0;
        for (int s = 0; s < 256; s++) count += need[c][s];
        // A context no byte is read in may have no slots at all.
        if (count == 0 && rng.chance(2)) continue;
        rows[c] = random_row(rng, need[c], random_pow2(rng, count ? count : 1, 1u << bits), in_alphabet);
        full[c] = doubled(rows[c], bits);
    }
    Bytes body;
    put_alphabet(rng, body, alphabet);
    for (int c : alphabet) put_row(rng, body, rows[c], alphabet);

    Bytes out;
    const bool packed = rng.chance(2);
    out.push_back(uint8_t(bits << 4 | (packed ? 1 : 0)));
    if (packed) {
        const Bytes inner = block_o0(rng, body, 4);
        put_varint(out, uint32_t(body.size()));
        put_varint(out, uint32_t(inner.size()));
        append(out, inner);
    } else {
        append(out, body);
    }
    const auto steps = steps_of(slots, data, full.data(), true);
    put_states_and_words(out, code_lanes(rng, {bits, kLower, 16, 1}, steps, lanes, rng.chance(4)));
    return out;
}

Bytes block(StreamRng &rng, const Bytes &data, bool order1, bool wide) {
    const uint32_t lanes = wide ? 32 : 4;
    return order1 ? block_o1(rng, data, lanes) : block_o0(rng, data, lanes);
}

// The packing section for `data`, and the packed bytes (the next stage's
// input); `section` gets count, values and P.  Returns false (nothing
// written) when the data have more than 16 values.
bool pack(StreamRng &rng, const Bytes &data, Bytes &section, Bytes &packed) {
    bool present[256] = {};
    std::vector<int> values;
    for (uint8_t b : data)
        if (!present[b]) present[b] = true;
    for (int v = 0; v < 256; v++)
        if (present[v]) values.push_back(v);
    if (values.size() > 16 || values.empty() || rng.chance(8)) {
        // "Not packed": a count of 0 or above 16, and P the data's length.
        section.push_back(rng.chance(4) ? 0 : uint8_t(rng.range(17, 255)));
        put_varint(section, uint32_t(data.size()));
        packed = data;
        return true;
    }
    // Values the data do not use may be listed too (they widen the codes).
    const uint32_t k = std::min<uint32_t>(16, uint32_t(values.size()) + (rng.chance(3) ? rng.below(4) : 0));
    while (values.size() < k) {
        const int v = int(rng.below(256));
        if (!present[v]) present[v] = true, values.push_back(v);
    }
    std::sort(values.begin(), values.end());
    section.push_back(uint8_t(k));
    for (int v : values) section.push_back(uint8_t(v));
    uint8_t code[256] = {};
    for (size_t i = 0; i < values.size(); i++) code[values[i]] = uint8_t(i);
    const unsigned bits = k == 1 ? 0 : k == 2 ? 1 : k <= 4 ? 2 : 4;
    packed.clear();
    if (bits) {
        const uint32_t per = 8 / bits;
        packed.assign((data.size() + per - 1) / per, 0);
        for (size_t i = 0; i < data.size(); i++) packed[i / per] |= uint8_t(code[data[i]] << (bits * (i % per)));
    }
    put_varint(section, uint32_t(packed.size()));
    return true;
}

// The run-length section for `data` and its literals.  Each literal that is
// a run symbol is followed by a varint of further copies, drawn at random up
// to the copies that follow (the rest start a new literal).
void run_length(StreamRng &rng, const Bytes &data, bool wide, Bytes &section, Bytes &literals) {
    bool run_sym[256] = {};
    const uint32_t s = rng.chance(6) ? 256 : rng.range(1, 8);
    uint32_t listed = 0;
    if (s == 256) {
        std::fill(run_sym, run_sym + 256, true);
        listed = 256;
    } else {
        for (uint32_t i = 0; i < s; i++) {
            const int v = !data.empty() && rng.chance(2) ? data[rng.below(data.size())] : int(rng.below(256));
            listed += !run_sym[v];
            run_sym[v] = true;
        }
    }
    Bytes meta{uint8_t(listed & 0xFF)};
    for (int v = 0; v < 256; v++)
        if (run_sym[v]) meta.push_back(uint8_t(v));
    literals.clear();
    std::vector<uint32_t> runs;
    for (size_t i = 0; i < data.size();) {
        const uint8_t v = data[i];
        literals.push_back(v);
        i++;
        if (!run_sym[v]) continue;
        size_t copies = 0;
        while (i + copies < data.size() && data[i + copies] == v) copies++;
        const uint32_t r = rng.chance(4) ? rng.below(uint32_t(copies) + 1) : uint32_t(copies);
        runs.push_back(r);
        i += r;
    }
    // Trailing zero runs may be left out: a missing varint counts as 0.
    if (rng.chance(3))
        while (!runs.empty() && runs.back() == 0) runs.pop_back();
    for (uint32_t r : runs) put_varint(meta, r);

    const uint32_t M = uint32_t(meta.size());
    const bool coded = rng.chance(2);
    put_varint(section, coded ? 2 * M : 2 * M + 1);
    put_varint(section, uint32_t(literals.size()));
    if (coded) {
        const Bytes b = block(rng, meta, false, wide);
        put_varint(section, uint32_t(b.size()));
        append(section, b);
    } else {
        append(section, meta);
    }
}

// A non-striped stream of `data`; `columnar` sets bit 0x10 and leaves out the
// length.
Bytes plain(StreamRng &rng, const Rans16Kind &kind, const Bytes &data, bool columnar) {
    uint8_t flags = uint8_t((kind.order1 ? 0x01 : 0) | (kind.wide ? 0x04 : 0) | (rng.chance(2) ? 0x02 : 0));
    Bytes sections;
    if (!columnar) put_varint(sections, uint32_t(data.size()));
    else flags |= 0x10;
    Bytes stage = data;
    bool payload_due = true;
    if (kind.pack) {
        flags |= 0x80;
        Bytes packed;
        pack(rng, data, sections, packed);
        payload_due = !(packed.empty() && !data.empty());  // one value: no payload
        stage = packed;
    }
    if (kind.rle && payload_due) {
        flags |= 0x40;
        Bytes literals;
        run_length(rng, stage, kind.wide, sections, literals);
        stage = literals;
    }
    Bytes out{flags};
    append(out, sections);
    if (stage.empty()) return out;
    if (rng.chance(10)) {
        out[0] |= 0x20;
        append(out, stage);
    } else {
        append(out, block(rng, stage, kind.order1, kind.wide));
    }
    return out;
}

}  // namespace

std::vector<uint8_t> random_data(StreamRng &rng, uint32_t n) {
    Bytes d(n);
    const uint32_t shape = rng.below(6);
    uint8_t set[256];
    const uint32_t k = shape == 0 ? 1 : shape == 1 ? rng.range(2, 16) : rng.range(1, 256);
    for (uint32_t i = 0; i < k; i++) set[i] = uint8_t(rng.below(256));
    for (uint32_t i = 0; i < n;) {
        if (shape == 3) {  // runs of random length
            const uint8_t v = set[rng.below(k)];
            for (uint32_t r = rng.range(1, 1u << rng.range(0, 9)); r-- > 0 && i < n;) d[i++] = v;
        } else if (shape == 4) {  // skewed: low indices far more often
            uint32_t j = 0;
            while (j + 1 < k && rng.chance(2)) j++;
            d[i++] = set[j];
        } else if (shape == 5) {  // every value
            d[i++] = uint8_t(rng.below(256));
        } else {
            d[i++] = set[rng.below(k)];
        }
    }
    return d;
}

uint32_t random_length(StreamRng &rng, uint32_t max_len) {
    uint32_t n;
    switch (rng.below(4)) {
        case 0: n = rng.below(9); break;
        case 1: n = std::max(0, int(32 * rng.range(0, 8) + 4 * rng.below(2) + rng.range(0, 4)) - 2); break;
        case 2: n = rng.below(300); break;
        default: n = rng.below(max_len + 1); break;
    }
    return std::min(n, max_len);
}

WrittenStream write_rans16(StreamRng &rng, const Rans16Kind &kind, uint32_t max_len) {
    WrittenStream w;
    const uint32_t n = random_length(rng, max_len);
    w.decoded = random_data(rng, n);
    if (kind.pack && rng.chance(2)) {
        // Few values, so that most streams really pack.
        const Bytes few = random_data(rng, 16);
        for (uint8_t &b : w.decoded) b = few[b % 16];
    }
    if (!kind.striped) {
        w.bytes = plain(rng, kind, w.decoded, false);
        return w;
    }
    // Flags bits other than 0x08 are ignored in a striped stream.
    Bytes &out = w.bytes;
    out.push_back(uint8_t(0x08 | (rng.below(256) & ~0x08u)));
    put_varint(out, n);
    const uint32_t N = rng.chance(4) ? rng.range(1, 255) : rng.range(1, 8);
    out.push_back(uint8_t(N));
    std::vector<Bytes> columns(N);
    for (uint32_t i = 0; i < N; i++) {
        Bytes col;
        for (uint32_t p = i; p < n; p += N) col.push_back(w.decoded[p]);
        Rans16Kind ck = kind;
        ck.striped = false;
        ck.order1 = rng.chance(2);
        ck.wide = rng.chance(2);
        columns[i] = plain(rng, ck, col, true);
        put_varint(out, uint32_t(columns[i].size()));
    }
    for (const Bytes &c : columns) append(out, c);
    return w;
}

WrittenStream write_rans16_block(StreamRng &rng, bool order1, bool wide, uint32_t max_len) {
    WrittenStream w;
    w.decoded = random_data(rng, std::max<uint32_t>(1, random_length(rng, max_len)));
    w.bytes = block(rng, w.decoded, order1, wide);
    return w;
}

}  // namespace harness
