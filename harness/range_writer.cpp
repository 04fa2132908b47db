// Writer of adaptive arithmetic streams (docs/formats/range.md).
//
// The decoder's intervals depend on every symbol before, so no stream can
// be written without running the same models: this writer keeps its own
// (the format's rules, nothing from codec/range) and a range encoder whose
// output the format's decoder undoes.  The encoder's low is kept in 64 bits
// so that a carry out of bit 32 is seen; bytes that a later carry could
// still change (a byte followed by 0xFF bytes) are held back until it no
// longer can, which is why the first byte written is a placeholder (0, or
// 1 after a carry) that the decoder skips.  Randomness goes into what the
// models cannot see: the container's choices, run splits, striping.
#include <algorithm>
#include <array>

#include "harness/lane_writer.h"

namespace harness {
namespace {

using namespace writer;

constexpr uint32_t kTop = 1u << 24;  // range is renormalised while below this
constexpr uint32_t kHalveAbove = 65519;

// A model over `nsym` symbols, the first m of them active.
struct Model {
    std::vector<uint32_t> freq, sym;
    uint32_t total = 0;
    Model(uint32_t nsym, uint32_t m) : freq(nsym, 0), sym(nsym) {
        for (uint32_t i = 0; i < nsym; i++) sym[i] = i, freq[i] = i < m ? 1 : 0;
        total = m;
    }
};

struct Encoder {
    uint64_t low = 0;
    uint32_t range = 0xFFFFFFFFu;
    uint8_t held = 0;       // the byte a carry may still raise
    uint64_t pending = 1;  // held byte plus the 0xFF bytes after it
    Bytes out;

    void shift() {
        if (uint32_t(low) < 0xFF000000u || (low >> 32) != 0) {
            const uint8_t carry = uint8_t(low >> 32);
            uint8_t b = held;
            for (; pending > 0; pending--) {
                out.push_back(uint8_t(b + carry));
                b = 0xFF;
            }
            held = uint8_t(low >> 24);
        }
        pending++;
        low = (low & 0x00FFFFFFu) << 8;
    }
    void code(uint32_t cum, uint32_t f, uint32_t total) {
        const uint32_t r = range / total;
        low += uint64_t(cum) * r;
        range = r * f;
        while (range < kTop) {
            range <<= 8;
            shift();
        }
    }
    void finish() {
        for (int i = 0; i < 5; i++) shift();
    }
};

void code_symbol(Encoder &e, Model &m, uint32_t s) {
    size_t i = 0;
    uint32_t cum = 0;
    while (m.sym[i] != s) cum += m.freq[i++];
    e.code(cum, m.freq[i], m.total);
    m.freq[i] += 16;
    m.total += 16;
    if (m.total > kHalveAbove) {
        m.total = 0;
        for (uint32_t &f : m.freq) m.total += (f -= f >> 1);
    }
    if (i > 0 && m.freq[i - 1] < m.freq[i]) {
        std::swap(m.freq[i - 1], m.freq[i]);
        std::swap(m.sym[i - 1], m.sym[i]);
    }
}

Bytes payload(StreamRng &rng, const Bytes &data, int order, bool rle) {
    uint32_t m = 1;
    for (uint8_t b : data) m = std::max<uint32_t>(m, uint32_t(b) + 1);
    std::vector<Model> lit(order ? 256 : 1, Model(256, m));
    std::vector<Model> runs;
    if (rle) runs.assign(258, Model(258, 4));
    Encoder e;
    uint8_t prev = 0;
    for (size_t i = 0; i < data.size();) {
        const uint8_t c = data[i++];
        code_symbol(e, lit[order ? prev : 0], c);
        prev = c;
        if (!rle) continue;
        size_t copies = 0;
        while (i + copies < data.size() && data[i + copies] == c) copies++;
        const uint32_t r = rng.chance(4) ? rng.below(uint32_t(copies) + 1) : uint32_t(copies);
        i += r;
        for (uint32_t left = r, k = 0;; k++) {
            const uint32_t sym = left >= 3 ? 3 : left;
            code_symbol(e, runs[k == 0 ? c : k == 1 ? 256 : 257], sym);
            if (sym < 3) break;
            left -= 3;
        }
    }
    e.finish();
    Bytes out{uint8_t(m & 0xFF)};
    append(out, e.out);
    return out;
}

Bytes plain(StreamRng &rng, const Bytes &data, int order, bool rle, bool columnar) {
    // Bits 0x01 and 0x02 read together: 1 is order 1; 0, 2 and 3 order 0.
    const uint8_t order_bits = order ? 1 : uint8_t(std::array<int, 3>{0, 2, 3}[rng.below(3)]);
    Bytes out{uint8_t(order_bits | (rle ? 0x40 : 0) | (columnar ? 0x10 : 0))};
    if (!columnar) put_varint(out, uint32_t(data.size()));
    if (data.empty() && !columnar && rng.chance(2)) return out;  // ends right after the length
    Bytes stage = data;
    bool present[256] = {};
    std::vector<int> values;
    for (uint8_t b : data)
        if (!present[b]) present[b] = true, values.push_back(b);
    std::sort(values.begin(), values.end());
    if (values.size() >= 2 && values.size() <= 16 && rng.chance(2)) {
        out[0] |= 0x80;
        out.push_back(uint8_t(values.size()));
        for (int v : values) out.push_back(uint8_t(v));
        uint8_t code[256] = {};
        for (size_t i = 0; i < values.size(); i++) code[values[i]] = uint8_t(i);
        const size_t k = values.size();
        const unsigned bits = k == 2 ? 1 : k <= 4 ? 2 : 4;
        const size_t per = 8 / bits;
        stage.assign((data.size() + per - 1) / per, 0);
        for (size_t i = 0; i < data.size(); i++) stage[i / per] |= uint8_t(code[data[i]] << (bits * (i % per)));
        put_varint(out, uint32_t(stage.size()));
    }
    if (rng.chance(10)) {
        out[0] |= 0x20;
        append(out, stage);
    } else {
        append(out, payload(rng, stage, order, rle));
    }
    return out;
}

}  // namespace

WrittenStream write_range(StreamRng &rng, int order, bool rle, uint32_t max_len) {
    WrittenStream w;
    const uint32_t n = random_length(rng, max_len);
    w.decoded = random_data(rng, n);
    if (!rng.chance(5)) {
        w.bytes = plain(rng, w.decoded, order, rle, false);
        return w;
    }
    // Striped, as in the 4x16 format; other flags bits are ignored.
    w.bytes.push_back(uint8_t(0x08 | (rng.below(256) & ~0x0Cu)));
    put_varint(w.bytes, n);
    const uint32_t N = rng.range(1, 8);
    w.bytes.push_back(uint8_t(N));
    std::vector<Bytes> columns(N);
    for (uint32_t i = 0; i < N; i++) {
        Bytes col;
        for (uint32_t p = i; p < n; p += N) col.push_back(w.decoded[p]);
        columns[i] = plain(rng, col, order, rle, true);
        put_varint(w.bytes, uint32_t(columns[i].size()));
    }
    for (const Bytes &c : columns) append(w.bytes, c);
    return w;
}

}  // namespace harness
