// The batch decoder against the single call: for every stream of a table
// (each flag set the container writes, generated edge cases, corpus data,
// damaged and truncated streams, capacities around the length), the batch
// must accept, refuse and decode exactly as rans16_uncompress_into does,
// whatever the other streams of the batch are and under every processor
// mask, since a batch is free to decode streams together, which depends
// on both the neighbours and the kernels the mask selects.  Inputs
// and outputs lie against guard pages.
#include <memory>

#include "support/corpus.h"
#include "support/rans16_container.h"

using namespace rans16_test;

namespace {

constexpr uint32_t kFailed = UINT32_MAX;  // a failed stream's out_size

struct Case {
    Bytes stream;
    uint32_t cap;  // room given (for FLAG_NOSIZE streams, the length asked for)
    std::string what;
};

// The single call's verdict: the decoded bytes, or nothing.
std::optional<Bytes> single(const Case &c) {
    harness::GuardedBuffer in(c.stream), out(c.cap);
    uint32_t size = c.cap;
    if (!rans16_uncompress_into(in.data(), uint32_t(in.size()), out.data(), &size)) return std::nullopt;
    return Bytes(out.data(), out.data() + size);
}

// Decodes the cases at `order` in one batch and compares each stream with
// its single call (under the same mask).
void expect_batch_matches_single(const std::vector<Case> &cases, const std::vector<size_t> &order) {
    std::vector<std::unique_ptr<harness::GuardedBuffer>> ins, outs;
    std::vector<const uint8_t *> in;
    std::vector<uint32_t> in_size, out_size;
    std::vector<uint8_t *> out;
    for (size_t k : order) {
        ins.push_back(std::make_unique<harness::GuardedBuffer>(cases[k].stream));
        outs.push_back(std::make_unique<harness::GuardedBuffer>(cases[k].cap));
        in.push_back(ins.back()->data());
        in_size.push_back(uint32_t(cases[k].stream.size()));
        out.push_back(outs.back()->data());
        out_size.push_back(cases[k].cap);
    }
    const int failed = rans16_uncompress_batch(uint32_t(order.size()), in.data(), in_size.data(), out.data(),
                                               out_size.data());
    int want_failed = 0;
    for (size_t j = 0; j < order.size(); j++) {
        const Case &c = cases[order[j]];
        SCOPED_TRACE(testing::Message() << "batch slot " << j << ": " << c.what);
        const std::optional<Bytes> ref = single(c);
        if (!ref) {
            want_failed++;
            EXPECT_EQ(out_size[j], kFailed) << "the single call refuses this stream";
            continue;
        }
        ASSERT_EQ(out_size[j], ref->size()) << "the single call accepts this stream";
        EXPECT_TRUE(std::equal(ref->begin(), ref->end(), out[j]));
    }
    EXPECT_EQ(failed, want_failed);
}

// A stream decoded with its exact room, and with room to spare or one byte
// short (for FLAG_NOSIZE streams: a wrong length either way).
void add_stream(std::vector<Case> &cases, const Bytes &data, int flags, const std::string &what) {
    const Bytes s = encode(data, flags);
    const uint32_t n = uint32_t(data.size());
    const std::string tag = what + ", flags " + std::to_string(flags);
    cases.push_back({s, n, tag + ", exact room"});
    cases.push_back({s, n + 7, tag + ", room + 7"});
    if (n > 0) cases.push_back({s, n - 1, tag + ", room - 1"});
}

// Damage: prefixes at both ends of the stream and changed bytes at
// positions spread over it, each decoded with room for the original.
void add_damaged(std::vector<Case> &cases, const Bytes &data, int flags, const std::string &what) {
    const Bytes s = encode(data, flags);
    const uint32_t n = uint32_t(data.size());
    const std::string tag = what + ", flags " + std::to_string(flags);
    for (size_t cut : {size_t(1), size_t(2), s.size() / 2, s.size() - 1})
        if (cut < s.size()) cases.push_back({Bytes(s.begin(), s.begin() + cut), n, tag + ", first " + std::to_string(cut)});
    for (size_t pos : {size_t(0), size_t(3), s.size() / 3, s.size() - 9, s.size() - 1}) {
        if (pos >= s.size()) continue;
        Bytes d = s;
        d[pos] ^= 0x5A;
        cases.push_back({d, n, tag + ", byte " + std::to_string(pos) + " changed"});
    }
}

// The flag sets of the container: orders, widths, transforms, stored
// data, no stored length, stripes.
const int kFlagSets[] = {0x00, 0x01, 0x04, 0x05, 0x40, 0x41, 0x80, 0x85, 0xC5, 0x20, 0x14,
                         0x15, striped(0x05, 4), striped(0xC1, 3)};

std::vector<Case> generated_cases() {
    std::vector<Case> cases;
    const std::pair<Bytes, std::string> data[] = {
        {Bytes{}, "empty"},
        {Bytes{7}, "one byte"},
        {random_bytes(31, 1), "31 random"},
        {random_bytes(1001, 2), "1001 random"},
        {Bytes(4133, 'q'), "4133 of one symbol"},
        {random_bytes(5000, 3, 2), "5000 of two symbols"},
        {runs_of(9000, 4, 5, 20), "9000 in runs"},
        {markov_bytes(20000, 5), "20000 text-like"},
        {testsupport::skewed_bytes(70001, 6), "70001 skewed"},
        {random_bytes(66000, 7), "66000 random"},
    };
    for (const auto &[bytes, what] : data)
        for (int flags : kFlagSets) add_stream(cases, bytes, flags, what);
    for (int flags : {0x04, 0x05, 0x00, 0xC5, striped(0x05, 4), 0x14})
        add_damaged(cases, markov_bytes(12345, 8), flags, "12345 text-like");
    return cases;
}

std::vector<size_t> identity(size_t n) {
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = i;
    return v;
}

const int kMasks[] = {0, CPU_DEC_SSE4, CPU_DEC_AVX2, 0xFFFF};

// Every stream of the table in one batch, forwards and backwards (so each
// meets other neighbours), and each pair of adjacent streams on its own.
TEST(Rans16Batch, EveryStreamAsItsSingleCall) {
    const std::vector<Case> cases = generated_cases();
    for (int mask : kMasks) {
        SCOPED_TRACE(testing::Message() << "cpu mask " << std::hex << mask);
        rans16_set_cpu(mask);
        std::vector<size_t> order = identity(cases.size());
        expect_batch_matches_single(cases, order);
        std::reverse(order.begin(), order.end());
        expect_batch_matches_single(cases, order);
        for (size_t i = 0; i + 1 < cases.size(); i += 2) expect_batch_matches_single(cases, {i, i + 1});
    }
    rans16_set_cpu(0xFFFF);
}

// Real data: the first 128 KiB of every corpus file at the flag sets that
// matter for speed (32-way kernels, both orders, with and without
// transforms, and the 4-way default), all in one batch per mask, with each
// file's order-0 32-way stream also cut in half.
TEST(Rans16Batch, CorpusAsSingleCalls) {
    SKIP_WITHOUT_CORPUS();
    std::vector<Case> cases;
    for (const auto &f : testsupport::load_corpus()) {
        const Bytes head(f.data.begin(), f.data.begin() + std::min<size_t>(f.data.size(), 131072));
        for (int flags : {0x04, 0x05, 0xC5, 0x00}) add_stream(cases, head, flags, f.name);
        const Bytes s = encode(head, 0x04);
        cases.push_back({Bytes(s.begin(), s.begin() + s.size() / 2), uint32_t(head.size()), f.name + " cut"});
    }
    for (int mask : kMasks) {
        SCOPED_TRACE(testing::Message() << "cpu mask " << std::hex << mask);
        rans16_set_cpu(mask);
        expect_batch_matches_single(cases, identity(cases.size()));
    }
    rans16_set_cpu(0xFFFF);
}

// What the batch refuses beyond the single call: a null output fails that
// stream only; null arrays fail all n without writing; n = 0 is success.
TEST(Rans16Batch, NullBuffersAndEmptyBatch) {
    const Bytes data = markov_bytes(3000, 9), s = encode(data, 0x04);
    Bytes out0(data.size()), out1(data.size());
    const uint8_t *in[3] = {s.data(), s.data(), s.data()};
    const uint32_t in_size[3] = {uint32_t(s.size()), uint32_t(s.size()), uint32_t(s.size())};
    uint8_t *out[3] = {out0.data(), nullptr, out1.data()};
    uint32_t out_size[3] = {uint32_t(data.size()), uint32_t(data.size()), uint32_t(data.size())};
    EXPECT_EQ(rans16_uncompress_batch(3, in, in_size, out, out_size), 1);
    EXPECT_EQ(out_size[0], data.size());
    EXPECT_EQ(out_size[1], kFailed);
    EXPECT_EQ(out_size[2], data.size());
    EXPECT_EQ(out0, data);
    EXPECT_EQ(out1, data);

    uint32_t untouched[3] = {5, 5, 5};
    EXPECT_EQ(rans16_uncompress_batch(3, nullptr, in_size, out, untouched), 3);
    EXPECT_EQ(rans16_uncompress_batch(3, in, nullptr, out, untouched), 3);
    EXPECT_EQ(rans16_uncompress_batch(3, in, in_size, nullptr, untouched), 3);
    EXPECT_EQ(rans16_uncompress_batch(3, in, in_size, out, nullptr), 3);
    EXPECT_EQ(untouched[0], 5u);
    EXPECT_EQ(rans16_uncompress_batch(0, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
