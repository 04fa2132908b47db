// Round trips of the 4x16 container over flag combinations and over data
// chosen by structure, and over the corpus.  Every stream is decoded into an
// allocated buffer and into a caller buffer of exactly its length; streams
// that may hold 32-way blocks are decoded with the vector kernels both
// allowed and forbidden.
#include "support/rans16_container.h"

#include <cctype>

#include "support/corpus.h"

using namespace rans16_test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void check_round_trip(const Bytes &in, int flags) {
    SCOPED_TRACE(testing::Message() << in.size() << " bytes, flags 0x" << std::hex << flags);
    const Bytes s = encode(in, flags);
    ASSERT_FALSE(s.empty());
    const bool nosize = !(s[0] & FLAG_STRIPE) && (s[0] & FLAG_NOSIZE);
    if (!nosize) {
        ASSERT_EQ(decode(s), in);
    }
    ASSERT_EQ(decode(s, uint32_t(in.size())), in);
    if (flags & (FLAG_WIDE32 | FLAG_AUTO_WIDE32)) {
        rans16_set_cpu(0);
        EXPECT_EQ(decode(s, uint32_t(in.size())), in) << "scalar kernels only";
        rans16_set_cpu(0xFFFF);
    }
}

// Every combination of orders, widths, packing, run-length, striping (none
// and several counts), omitted length, stored data and automatic width.
std::vector<int> flag_matrix() {
    std::vector<int> all;
    for (int order : {0x00, 0x01})
        for (int wide : {0, int(FLAG_WIDE32)})
            for (int pack : {0, int(FLAG_PACK)})
                for (int rle : {0, int(FLAG_RLE)})
                    for (int stripes : {-1, 1, 2, 0, 7})
                        for (int nosize : {0, int(FLAG_NOSIZE)})
                            for (int cat : {0, int(FLAG_CAT)})
                                for (int autow : {0, int(FLAG_AUTO_WIDE32)}) {
                                    int f = order | wide | pack | rle | nosize | cat | autow;
                                    if (stripes >= 0) f = striped(f, stripes);
                                    all.push_back(f);
                                }
    return all;
}

// The whole matrix; under the sanitizers every third combination, a
// different third for each buffer, so that the sizes share the matrix out.
void check_matrix(const Bytes &in, const std::vector<int> &flags) {
    static unsigned turn = 0;
    const unsigned offset = turn++ % 3;
    for (size_t i = 0; i < flags.size(); i++)
        if (!kSanitized || i % 3 == offset) check_round_trip(in, flags[i]);
}

// The whole matrix over the sizes where the rules change, each with data
// that every transform treats differently: one value, few values with
// runs, skewed text, noise.
TEST(Rans16ContainerRoundTrip, FlagMatrixOnSmallBuffers) {
    const std::vector<int> flags = flag_matrix();
    uint32_t seed = 100;
    for (size_t n : {0, 1, 7, 8, 21, 33, 1001, 3000}) {
        const Bytes inputs[] = {Bytes(n, 0x5A), runs_of(n, seed++, 3, 6), markov_bytes(n, seed++),
                                random_bytes(n, seed++)};
        for (const Bytes &in : inputs) check_matrix(in, flags);
    }
}

// A few flags over more sizes and alphabets (2, 4, 13, 17 values).
TEST(Rans16ContainerRoundTrip, AlphabetsAndSizes) {
    const int flags[] = {0x00, 0x01, 0x80, 0xC1, 0x40, striped(0xC1, 2), 0x20};
    uint32_t seed = 200;
    for (size_t n : {2, 3, 4, 5, 9, 16, 17, 20, 31, 32, 64, 200, 999, 1000, 4097})
        for (int k : {2, 4, 13, 17}) {
            const Bytes in = random_bytes(n, seed++, k);
            for (int f : flags) check_round_trip(in, f);
        }
}

// Around the automatic-width threshold, where 32-way kernels see real data.
TEST(Rans16ContainerRoundTrip, FlagMatrixAcrossTheAutoWidthThreshold) {
    const std::vector<int> flags = flag_matrix();
    uint32_t seed = 7;
    for (size_t n : {49999, 50000}) {
        if (kSanitized && n == 49999) continue;
        const Bytes inputs[] = {markov_bytes(n, seed++), runs_of(n, seed++, 6, 5)};
        for (const Bytes &in : inputs) check_matrix(in, flags);
    }
}

// 32-way payloads just above the size rule, at every remainder modulo 32
// that changes how the last lanes are coded.
TEST(Rans16ContainerRoundTrip, WideSizesAroundLaneMultiples) {
    uint32_t seed = 300;
    for (size_t n : {1001, 1023, 1024, 1025, 1055, 1056, 1057, 1087, 2047, 2048, 2049})
        for (const Bytes &in : {markov_bytes(n, seed++), runs_of(n, seed++, 5, 4)})
            for (int f : {0x04, 0x05, 0x44, 0xC5}) check_round_trip(in, f);
}

TEST(Rans16ContainerRoundTrip, LargeBuffers) {
    const int flags[] = {0x00, 0x01, 0x05, 0x04, 0xC5, 0xC1, 0x40, 0x80, striped(0x4D, 4),
                         striped(0xC1, 3), 0x01 | FLAG_AUTO_WIDE32};
    const size_t big = kSanitized ? 600000 : 3000000;
    uint32_t seed = 9;
    const Bytes inputs[] = {random_bytes(big, seed++), markov_bytes(big, seed++),
                            runs_of(big, seed++, 4, 30), random_bytes(big, seed++, 3),
                            Bytes(big, 0)};
    for (const Bytes &in : inputs)
        for (int f : flags) check_round_trip(in, f);
}

// Every corpus file (cut to 256 KiB under sanitizers) with the flags a
// user is most likely to pick, striped with two and with four columns.
class Rans16ContainerCorpus : public testing::TestWithParam<std::string> {};

TEST_P(Rans16ContainerCorpus, RoundTrips) {
    Bytes in = testsupport::load_corpus_file(GetParam());
    ASSERT_FALSE(in.empty());
    if (kSanitized && in.size() > (256u << 10)) in.resize(256u << 10);
    for (int f : {0x00, 0x01, 0x04, 0x05, 0x40, 0x41, 0x80, 0xC1, 0xC5}) check_round_trip(in, f);
    for (int n : {2, 4})
        for (int f : {0x09, 0x4D}) check_round_trip(in, f | TESSALOOM_STRIPES(n));
}

std::string corpus_test_name(const testing::TestParamInfo<std::string> &info) {
    std::string s;
    for (char c : info.param) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Files, Rans16ContainerCorpus,
                         testing::ValuesIn(testsupport::corpus_names()), corpus_test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Rans16ContainerCorpus);

}  // namespace
