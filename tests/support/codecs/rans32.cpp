// The early 32-way codec's entry of the codec table (built with the
// programs).  Its round trips encode with every kernel variant this
// processor runs (scalar, AVX2), require the streams to be equal byte for
// byte and the stream to decode with every variant; its decoder family holds
// both variants.
#include <gtest/gtest.h>

#ifdef TESSALOOM_HAVE_RANS32

#include "common/bytes.h"
#include "harness/guarded.h"
#include "rans32/rans32.h"
#include "rans32/rans32_kernels.h"
#include "rans32/rans32_model.h"
#include "support/codec_table.h"
#include "support/owned_bytes.h"
#include "tessaloom/rans16.h"
#include "support/rans32_variants.h"
#include "support/stream_bytes.h"
#include "support/test_data.h"

namespace testsupport {
namespace {

using rans32test::Kernels;
using rans32test::variants;

Bytes compress(const Bytes &in, int order) {
    auto s = owned_bytes([&](uint32_t *n) { return rans32_compress(in.data(), uint32_t(in.size()), n, order); });
    EXPECT_TRUE(s.has_value());
    return s.value_or(Bytes{});
}

void round_trip(const Bytes &in, int order) {
    Bytes first;
    for (bool avx2 : variants()) {
        Kernels k(avx2);
        const Bytes s = compress(in, order);
        if (first.empty())
            first = s;
        else
            ASSERT_EQ(s, first) << "AVX2 encoder differs from the scalar one";
    }
    ASSERT_GE(first.size(), 4u + 128u);
    EXPECT_EQ(u32_at(first, 0), in.size());
    for (bool avx2 : variants()) {
        Kernels k(avx2);
        harness::GuardedBuffer g(first);
        const auto back = owned_bytes([&](uint32_t *n) { return rans32_uncompress(g.data(), uint32_t(g.size()), n, order); });
        ASSERT_TRUE(back.has_value()) << "avx2 " << avx2;
        ASSERT_EQ(*back, in) << "avx2 " << avx2;
    }
}

std::vector<RoundTripSet> round_trips() {
    // Sizes around the block, share and group boundaries, several
    // alphabets, runs, and one full block of the benchmark program.
    return {{"StructuredAndRandomBuffers",
             [] {
                 std::vector<Bytes> inputs;
                 for (size_t n : {32, 33, 63, 64, 65, 95, 96, 97, 127, 128, 129, 255, 256, 1023, 1024, 4096, 32 * 1000})
                     inputs.push_back(random_bytes(n, unsigned(n)));
                 inputs.push_back(random_bytes(100000, 1, 2));
                 inputs.push_back(random_bytes(50000, 2, 40));
                 inputs.push_back(random_bytes(1060611, 3));
                 inputs.push_back(skewed_bytes(300000, 4, 0.2));
                 inputs.push_back(byte_run_bytes(200000, 5, 500));
                 // 255 rare values beside one dominant one: frequencies of 1
                 // and the excess rule.
                 inputs.push_back(dominant_bytes(200, 1 << 19));
                 return inputs;
             },
             {0, 1}}};
}

bool always() { return true; }

DecoderVariant variant(const char *name, bool use_avx2, int order) {
    auto run = [use_avx2, order](const Bytes &s, uint8_t *out, uint32_t cap) {
        rans16_set_cpu(use_avx2 ? 0xFFFF : 0);
        harness::GuardedBuffer g(s);
        const bool ok = rans32_uncompress_into(g.data(), uint32_t(g.size()), out, &cap, order) != nullptr;
        rans16_set_cpu(0xFFFF);
        return ok;
    };
    return {name, use_avx2 ? rans32::cpu_has_avx2 : always,
            [run](const Bytes &s, size_t n) -> std::optional<Bytes> {
                harness::GuardedBuffer out(n);
                if (!run(s, out.data(), uint32_t(n))) return std::nullopt;
                return Bytes(out.data(), out.data() + n);
            },
            [run](const Bytes &s, uint32_t len, uint8_t *out) {
                Bytes t = s;
                tessaloom::store_le32(t.data(), len);
                return run(t, out, len);
            }};
}

size_t states_at(const Bytes &s, int order) {
    const uint8_t *end = s.data() + s.size() - 128;
    if (order == 0) {
        std::vector<uint32_t> slots(rans32::O0_SCALE);
        return size_t(rans32::read_o0(s.data() + 4, end, slots.data()) - s.data());
    }
    std::vector<uint32_t> rows(256 * rans32::O1_SCALE);
    auto *slots = reinterpret_cast<uint32_t(*)[rans32::O1_SCALE]>(rows.data());
    return size_t(rans32::read_o1(s.data() + 4, end, slots) - s.data());
}

DecoderFamily family(const char *name, int order) {
    return {name,
            [order](const Bytes &in) {
                return owned_bytes([&](uint32_t *n) { return rans32_compress(in.data(), uint32_t(in.size()), n, order); })
                    .value_or(Bytes{});
            },
            1, 32, [order](const Bytes &s) { return states_at(s, order); }, 0, true, false,
            {variant("scalar", false, order), variant("avx2", true, order)}};
}

std::optional<Bytes> decode_order(const Bytes &s, int order) {
    uint32_t n = 0;
    uint8_t *p = rans32_uncompress(s.data(), uint32_t(s.size()), &n, order);
    return adopt(p, n);
}

}  // namespace

Codec rans32_codec() {
    Codec c;
    c.name = "rans32";
    c.round_trip = round_trip;
    c.round_trips = round_trips();
    c.corpus = {{0, 1}, 256u << 10};
    for (int order : {0, 1})
        c.rows.push_back({"rans32 o" + std::to_string(order), encode_with<rans32_compress>, decode_order,
                          order, true});
    c.families = {family("early 32-way o0", 0), family("early 32-way o1", 1)};
    return c;
}

}  // namespace testsupport

#endif  // TESSALOOM_HAVE_RANS32
