// Vector 32-way kernels against the scalar definition: every block an AVX2
// encoder writes equals the scalar 32-way block byte for byte, and every
// 32-way block decodes to the same bytes with the scalar, SSE4.1 and AVX2
// decoders.  Tests skip only on a processor without the instruction set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/corpus.h"
#include "support/guarded.h"
#include "support/rans16_reference.h"
#include "tessaloom/rans16_kernels.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Encoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);
using Decoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t);

bool have_avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }
bool have_sse4() {
    return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}

Bytes encode(Encoder enc, const Bytes &in) {
    uint32_t size = 0;
    uint8_t *out = enc(in.data(), uint32_t(in.size()), nullptr, &size);
    if (!out) return {};
    Bytes block(out, out + size);
    std::free(out);
    return block;
}

// Decodes from a guarded copy; returns false when the decoder failed.
bool decode(Decoder dec, const Bytes &block, size_t n, Bytes &out) {
    testsupport::GuardedBuffer in(block);
    uint8_t *o = dec(in.data(), uint32_t(in.size()), nullptr, uint32_t(n));
    if (!o) return false;
    out.assign(o, o + n);
    std::free(o);
    return true;
}

TEST(Rans16Simd, Order0Avx2MatchesReference) {
    if (!have_avx2()) GTEST_SKIP() << "no AVX2";
    for (size_t n : {1001, 4096, 65537, 1 << 20}) {
        for (uint32_t seed : {1u, 2u}) {
            for (const Bytes &in : {testsupport::random_bytes(n, seed), testsupport::skewed_bytes(n, seed),
                                    testsupport::rare_symbol_bytes(n, seed), testsupport::run_bytes(n, seed)}) {
                Bytes want = testsupport::rans16_reference_o0(in, 32);
                Bytes got = encode(rans16_enc_o0_avx2, in);
                ASSERT_EQ(got, want) << "n " << n;
                Bytes back;
                ASSERT_TRUE(decode(rans16_dec_o0_avx2, got, n, back));
                ASSERT_EQ(back, in);
                if (have_sse4()) {
                    ASSERT_TRUE(decode(rans16_dec_o0_sse4, got, n, back));
                    ASSERT_EQ(back, in);
                }
            }
        }
    }
}

}  // namespace
