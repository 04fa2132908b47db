// Damaged rANS blocks are refused, not decoded into wrong bytes: one table of
// decoder families (the 4x16 kernels, 4-way and 32-way, both orders, scalar,
// SSE4.1 and AVX2; the 4x8 codec, both orders; the early 32-way codec, both
// orders, scalar and AVX2), each through the same checks:
//   - truncations of a few streams are refused (every cut near either end);
//   - a changed stored state (the encoder's final state, which the decoder
//     starts from) is refused: the lanes no longer end at the encoder's
//     initial state;
//   - a tiny stream announcing 2^31 - 2 bytes fails where its words run out,
//     having written next to nothing of the output it was given;
//   - on single-bit flips over the whole stream, every variant of a family
//     takes the same decision, and what is accepted is exactly the input.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "rans16/freq.h"
#include "rans16/freq_o1.h"
#include "rans16/kernels.h"
#include "rans8/table8.h"
#include "harness/guarded.h"
#include "support/kernel_blocks.h"
#include "support/owned_bytes.h"
#include "support/test_data.h"
#include "tessaloom/rans8.h"
#include "support/rans16_simd.h"
#ifdef TESSALOOM_HAVE_RANS32
#include "rans32/rans32.h"
#include "rans32/rans32_kernels.h"
#include "rans32/rans32_model.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using harness::GuardedBuffer;
using harness::LazyBuffer;
using testsupport::owned_bytes;

constexpr uint32_t kHuge = 0x7FFFFFFE;  // the largest length any decoder accepts

// One decoder variant of a family.
struct Variant {
    const char *name;
    bool (*available)();
    // Decodes the stream into a guarded output; nullopt when refused.  `n` is
    // the coded length (kernel blocks do not record it).
    std::function<std::optional<Bytes>(const Bytes &s, size_t n)> decode;
    // Decodes the stream as if it announced `len` bytes, into `out` where the
    // call takes a caller's buffer; true when it was accepted.
    std::function<bool(const Bytes &s, uint32_t len, uint8_t *out)> decode_announcing;
};

struct Family {
    const char *name;
    std::function<Bytes(const Bytes &)> encode;
    size_t min_size;
    int states;                                   // 32-bit states stored in a stream
    std::function<size_t(const Bytes &)> states_at;  // their offset in a stream
    bool takes_out;  // decode_announcing writes into the caller's buffer
    std::vector<Variant> variants;
};

// Test listings name the family instead of dumping the record's bytes.
void PrintTo(const Family &f, std::ostream *os) { *os << f.name; }

bool always() { return true; }
bool sse4() { return simdtest::have_sse4(); }
bool avx2() { return simdtest::have_avx2(); }

// ---------------------------------------------------------------- 4x16 kernels

Variant kernel_variant(const char *name, bool (*available)(), kerneltest::Decoder dec) {
    return {name, available,
            [dec](const Bytes &s, size_t n) -> std::optional<Bytes> {
                Bytes out;
                if (!kerneltest::decode(dec, s, n, &out)) return std::nullopt;
                return out;
            },
            [dec](const Bytes &s, uint32_t len, uint8_t *out) {
                GuardedBuffer in(s);
                return dec(in.data(), uint32_t(s.size()), out, len) != nullptr;
            }};
}

size_t o0_states_at(const Bytes &b) {
    tessaloom::O0Freqs m;
    return tessaloom::freq_read_o0(b.data(), b.data() + b.size(), &m);
}

size_t o1_states_at(const Bytes &b) {
    std::unique_ptr<tessaloom::O1Freqs> m(new tessaloom::O1Freqs);
    return tessaloom::freq_read_o1(b.data(), b.size(), m.get());
}

Family kernel_family(const char *name, int order, int lanes, kerneltest::Encoder enc,
                     std::vector<Variant> variants) {
    return {name,
            [enc](const Bytes &in) { return kerneltest::encode(enc, in); },
            order ? size_t(lanes) : 1,
            lanes,
            order ? o1_states_at : o0_states_at,
            true,
            std::move(variants)};
}

// ---------------------------------------------------------------- 4x8

// Offset of the states: after the header and the table.
size_t rans8_states_at(const Bytes &s) {
    tessaloom::Table8Cursor cur = {s.data() + 9, s.data() + s.size()};
    auto symbols = [&]() {
        tessaloom::Table8List list;
        while (tessaloom::table8_next(&cur, &list) >= 0) tessaloom::table8_get_freq(&cur);
    };
    if (s[0] == 0) {
        symbols();
    } else {
        tessaloom::Table8List contexts;
        while (tessaloom::table8_next(&cur, &contexts) >= 0) symbols();
    }
    return size_t(cur.p - s.data());
}

Family rans8_family(const char *name, int order) {
    Variant v = {"scalar", always,
                 [](const Bytes &s, size_t) {
                     GuardedBuffer g(s);
                     return owned_bytes([&](uint32_t *n) { return rans8_uncompress(g.data(), uint32_t(g.size()), n); });
                 },
                 [](const Bytes &s, uint32_t len, uint8_t *) {
                     Bytes t = s;
                     tessaloom::store_le32(t.data() + 5, len);
                     GuardedBuffer g(t);
                     uint32_t n = 0;
                     uint8_t *p = rans8_uncompress(g.data(), uint32_t(g.size()), &n);
                     std::free(p);
                     return p != nullptr;
                 }};
    return {name,
            [order](const Bytes &in) {
                return owned_bytes([&](uint32_t *n) { return rans8_compress(in.data(), uint32_t(in.size()), n, order); })
                    .value_or(Bytes{});
            },
            1, 4, rans8_states_at, false, {v}};
}

// ---------------------------------------------------------------- early 32-way

#ifdef TESSALOOM_HAVE_RANS32
Variant rans32_variant(const char *name, bool use_avx2, int order) {
    auto run = [use_avx2, order](const Bytes &s, uint8_t *out, uint32_t cap) {
        rans32::set_avx2(use_avx2);
        GuardedBuffer g(s);
        const bool ok = rans32_uncompress_into(g.data(), uint32_t(g.size()), out, &cap, order) != nullptr;
        rans32::set_avx2(true);
        return ok;
    };
    return {name, use_avx2 ? rans32::cpu_has_avx2 : always,
            [run](const Bytes &s, size_t n) -> std::optional<Bytes> {
                GuardedBuffer out(n);
                if (!run(s, out.data(), uint32_t(n))) return std::nullopt;
                return Bytes(out.data(), out.data() + n);
            },
            [run](const Bytes &s, uint32_t len, uint8_t *out) {
                Bytes t = s;
                tessaloom::store_le32(t.data(), len);
                return run(t, out, len);
            }};
}

size_t rans32_states_at(const Bytes &s, int order) {
    const uint8_t *end = s.data() + s.size() - 128;
    if (order == 0) {
        std::vector<uint32_t> slots(rans32::O0_SCALE);
        return size_t(rans32::read_o0(s.data() + 4, end, slots.data()) - s.data());
    }
    std::vector<uint32_t> rows(256 * rans32::O1_SCALE);
    auto *slots = reinterpret_cast<uint32_t(*)[rans32::O1_SCALE]>(rows.data());
    return size_t(rans32::read_o1(s.data() + 4, end, slots) - s.data());
}

Family rans32_family(const char *name, int order) {
    return {name,
            [order](const Bytes &in) {
                return owned_bytes([&](uint32_t *n) { return rans32_compress(in.data(), uint32_t(in.size()), n, order); })
                    .value_or(Bytes{});
            },
            1, 32, [order](const Bytes &s) { return rans32_states_at(s, order); }, true,
            {rans32_variant("scalar", false, order), rans32_variant("avx2", true, order)}};
}
#endif

std::vector<Family> families() {
    std::vector<Family> f = {
        kernel_family("4x16 o0 4-way", 0, 4, rans16_enc_o0_x4, {kernel_variant("scalar", always, rans16_dec_o0_x4)}),
        kernel_family("4x16 o1 4-way", 1, 4, rans16_enc_o1_x4, {kernel_variant("scalar", always, rans16_dec_o1_x4)}),
        kernel_family("4x16 o0 32-way", 0, 32, rans16_enc_o0_x32,
                      {kernel_variant("scalar", always, rans16_dec_o0_x32), kernel_variant("sse4", sse4, rans16_dec_o0_sse4),
                       kernel_variant("avx2", avx2, rans16_dec_o0_avx2)}),
        kernel_family("4x16 o1 32-way", 1, 32, rans16_enc_o1_x32,
                      {kernel_variant("scalar", always, rans16_dec_o1_x32), kernel_variant("sse4", sse4, rans16_dec_o1_sse4),
                       kernel_variant("avx2", avx2, rans16_dec_o1_avx2)}),
        rans8_family("4x8 o0", 0),
        rans8_family("4x8 o1", 1),
    };
#ifdef TESSALOOM_HAVE_RANS32
    f.push_back(rans32_family("early 32-way o0", 0));
    f.push_back(rans32_family("early 32-way o1", 1));
#endif
    return f;
}

// Inputs of several shapes, all at least 32 bytes; the third is flat.
constexpr size_t kFlat = 2;
std::vector<Bytes> inputs() {
    return {testsupport::markov_bytes(3000, 1), testsupport::skewed_bytes(1777, 2),
            testsupport::random_bytes(1000, 3), testsupport::run_bytes(5000, 4),
            testsupport::random_bytes(45, 5, 6)};
}

// Decodes a damaged stream with every available variant of the family: they
// must all refuse it or all decode it to the same bytes.  Returns whether it
// was accepted with bytes other than `in`.
bool judge(const Family &f, const Bytes &bad, const Bytes &in, const std::string &what) {
    std::optional<std::optional<Bytes>> first;
    for (const Variant &v : f.variants) {
        if (!v.available()) continue;
        std::optional<Bytes> out = v.decode(bad, in.size());
        if (!first) {
            first = std::move(out);
            continue;
        }
        EXPECT_EQ(out.has_value(), first->has_value()) << v.name << " decides otherwise: " << what;
        if (out && *first) {
            EXPECT_TRUE(*out == **first) << v.name << " decodes otherwise: " << what;
        }
    }
    return *first && **first != in;
}

// Truncation lengths: every one within 300 bytes of either end (table,
// states, the last words) and 200 spread over the rest.
std::vector<size_t> cut_points(size_t size) {
    std::vector<size_t> cuts;
    for (size_t len = 0; len < size; len++)
        if (len < 300 || len + 300 >= size || len % (size / 200 + 1) == 0) cuts.push_back(len);
    return cuts;
}

class RansDamage : public testing::TestWithParam<Family> {};

TEST_P(RansDamage, EveryTruncationIsRefused) {
    const Family &f = GetParam();
    for (const Bytes &in : inputs()) {
        const Bytes s = f.encode(in);
        ASSERT_FALSE(s.empty());
        for (const Variant &v : f.variants) {
            if (!v.available()) continue;
            ASSERT_EQ(v.decode(s, in.size()), in) << v.name;
            size_t accepted = 0;
            for (size_t len : cut_points(s.size())) {
                Bytes cut(s.begin(), s.begin() + long(len));
                // The 4x8 header holds the compressed length: keep it true.
                if (f.states == 4 && len >= 5) tessaloom::store_le32(cut.data() + 1, uint32_t(len - 9));
                accepted += v.decode(cut, in.size()).has_value();
            }
            EXPECT_EQ(accepted, 0u) << v.name << " n=" << in.size() << " of " << s.size() << " cuts";
        }
    }
}

// Every bit of every stored state flipped in turn.  Wherever the decoders'
// paths of a damaged and an intact state merge again (rANS decoding can
// resynchronise, mostly on a dominant symbol, whose steps shrink a state
// difference), the block ends at the right final states and decodes with a
// few wrong bytes: that cannot be told from an intact block.  So the test
// asks for at least 99 % refused or exact, and that every variant decides
// alike and decodes alike.  The flat 256-symbol input is left out here: its
// frequencies are close to 16, and a step with f = 16 keeps the state's high
// bits and its low four and drops the symbol's eight, so a flip there changes
// one byte and nothing else (the whole-stream flips below include it).
TEST_P(RansDamage, ChangedStoredStateIsRefused) {
    const Family &f = GetParam();
    size_t cases = 0, wrong = 0;
    const std::vector<Bytes> all = inputs();
    for (size_t i = 0; i < all.size(); i++) {
        if (i == kFlat) continue;
        const Bytes &in = all[i];
        const Bytes s = f.encode(in);
        const size_t at = f.states_at(s);
        ASSERT_LE(at + 4 * size_t(f.states), s.size());
        for (size_t bit = 0; bit < 32 * size_t(f.states); bit++) {
            Bytes bad = s;
            bad[at + bit / 8] ^= uint8_t(1u << (bit % 8));
            cases++;
            wrong += judge(f, bad, in, "state bit " + std::to_string(bit));
        }
    }
    EXPECT_LE(wrong * 100, cases) << wrong << " of " << cases << " decoded to wrong bytes";
}

// A few hundred bytes of a valid stream announcing 2^31 - 2 bytes: the lanes
// need words as soon as the coded symbols are through, and the decoder stops
// there.  Where the call takes the caller's buffer, that buffer is a lazily
// provided 2 GiB of which next to nothing may have been written.
TEST_P(RansDamage, RunningOutOfWordsFailsAtOnce) {
    const Family &f = GetParam();
    for (const Bytes &in : {testsupport::markov_bytes(300, 7), testsupport::random_bytes(100, 8)}) {
        const Bytes s = f.encode(in);
        for (const Variant &v : f.variants) {
            if (!v.available()) continue;
            LazyBuffer out(f.takes_out ? kHuge : 1);
            EXPECT_FALSE(v.decode_announcing(s, kHuge, f.takes_out ? out.data() : nullptr)) << v.name;
            const long pages = out.resident_pages();
            if (f.takes_out && pages >= 0) {
                // Order-1 lanes write their own segments: a page or two each.
                EXPECT_LE(pages, 2 * f.states + 8) << v.name;
            }
        }
    }
}

// Single-bit flips at up to ~600 positions spread over each stream (tables,
// states and words), the bit turning with the position: at least 99 %
// refused or exact, every variant alike.
TEST_P(RansDamage, BitFlipsAreRefusedOrDecodeExactly) {
    const Family &f = GetParam();
    size_t cases = 0, wrong = 0;
    for (const Bytes &in : inputs()) {
        const Bytes s = f.encode(in);
        const size_t step = s.size() / 600 + 1;
        for (size_t pos = f.states == 4 ? 9 : 0; pos < s.size(); pos += step) {
            const int bit = int(pos * 3 % 8);
            Bytes bad = s;
            bad[pos] ^= uint8_t(1u << bit);
            cases++;
            wrong += judge(f, bad, in, "flip at " + std::to_string(pos) + " bit " + std::to_string(bit));
        }
    }
    EXPECT_LE(wrong * 100, cases) << wrong << " of " << cases << " decoded to wrong bytes";
}

std::string family_name(const testing::TestParamInfo<Family> &info) {
    std::string n;
    for (const char *p = info.param.name; *p; p++) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Families, RansDamage, testing::ValuesIn(families()), family_name);

}  // namespace
