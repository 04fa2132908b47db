// Faults the container guards against: writing past a caller's capacity,
// inputs too large for a 32-bit bound, requests that leave no candidate,
// and streams that claim more than they hold or nest without limit.
// Hostile streams after them: every prefix of a few streams, random byte
// changes and forged headers, with the input against a guard page so that
// the decoder must also stay inside its buffers (the sanitizers check the
// rest).
#include "support/rans16_container.h"

#include <cstring>

#include "common/varint.h"

using namespace rans16_test;

namespace {

// Encodes into a caller buffer of exactly `cap` bytes that ends against a
// guard page; returns the stream or nothing.
std::optional<Bytes> encode_into(const Bytes &in, int flags, uint32_t cap) {
    harness::GuardedBuffer out(cap);
    uint32_t size = cap;
    if (!rans16_compress_into(in.data(), uint32_t(in.size()), out.data(), &size, flags))
        return std::nullopt;
    EXPECT_LE(size, cap);
    return Bytes(out.data(), out.data() + size);
}

// Every capacity from nothing to the bound either yields a stream that
// decodes back or fails cleanly, and never writes past the buffer; from the
// bound up the stream is the one the allocating call returns.
TEST(Rans16ContainerMend, EncoderStaysWithinAnyCapacity) {
    struct Case {
        Bytes in;
        int flags;
    };
    const Case cases[] = {
        {markov_bytes(300, 1), 0x00},
        {markov_bytes(300, 1), 0x01},
        {runs_of(1500, 2, 3, 8), 0xC5},
        {runs_of(1500, 2, 3, 8), 0x41},
        {runs_of(1500, 3, 200, 5), 0x40},
        {Bytes(400, 9), 0x80},
        {random_bytes(200, 4), 0x00},
        {markov_bytes(700, 5), striped(0xC1, 3)},
        {markov_bytes(90, 5), striped(0x00, 30)},
        {markov_bytes(90, 6), 0x20},
        // Short columns of few values: at some capacities a method tried
        // after a column's winner runs out of room having written over it.
        {random_bytes(300, 4, 6), striped(0xC1, 9)},
        {random_bytes(2000, 2, 3), striped(0xC1, 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.size() << " bytes, flags " << std::hex << c.flags);
        const Bytes ref = encode(c.in, c.flags);
        const uint32_t bound = rans16_compress_bound(uint32_t(c.in.size()), c.flags);
        std::vector<uint32_t> caps;
        for (uint32_t cap = 0; cap < 2 * ref.size() + 64 && cap < bound; cap++) caps.push_back(cap);
        for (uint32_t cap = 2 * uint32_t(ref.size()) + 64; cap < bound; cap += 211) caps.push_back(cap);
        for (uint32_t cap = bound > 40 ? bound - 40 : 0; cap < bound; cap++) caps.push_back(cap);
        size_t succeeded = 0;
        for (uint32_t cap : caps) {
            const auto s = encode_into(c.in, c.flags, cap);
            if (!s) continue;
            succeeded++;
            ASSERT_EQ(decode(*s), c.in) << "capacity " << cap;
        }
        EXPECT_GT(succeeded, 0u);
        EXPECT_EQ(encode_into(c.in, c.flags, bound), ref);
        EXPECT_EQ(encode_into(c.in, c.flags, bound + 999), ref);
    }
}

// A stored stream needs its header and the data, nothing more: one byte
// less fails instead of dropping the length or cutting the data.
TEST(Rans16ContainerMend, StoredStreamNeedsExactlyItsLength) {
    const Bytes in = random_bytes(300, 7);
    EXPECT_FALSE(encode_into(in, 0x20, 302));
    EXPECT_EQ(encode_into(in, 0x20, 303)->size(), 303u);
    EXPECT_FALSE(encode_into(in, 0x00, 302));
    EXPECT_EQ(encode_into(in, 0x00, 303), encode(in, 0x00));
    EXPECT_FALSE(encode_into({}, 0x00, 1));
    EXPECT_EQ(encode_into({}, 0x00, 2), (Bytes{0x20, 0x00}));
    EXPECT_FALSE(encode_into({}, 0x00, 0));
}

// A kernel that had too little room to run reports back its room; that is
// not a payload.  Room for the data but not for the kernel gives a stored
// stream; less gives a failure rather than a stream cut to the room.
TEST(Rans16ContainerMend, KernelWithoutRoomIsNotAPayload) {
    const Bytes in = markov_bytes(2000, 12);
    const Bytes coded = encode(in, 0x00);
    ASSERT_LT(coded.size(), 1500u);
    EXPECT_FALSE(encode_into(in, 0x00, 1500));  // enough for the coded stream, not for the kernel
    EXPECT_FALSE(encode_into(in, 0x00, 2002));
    const auto stored = encode_into(in, 0x00, 2003);
    ASSERT_TRUE(stored);
    EXPECT_EQ(Bytes(stored->begin(), stored->begin() + 3), (Bytes{0x20, 0x8F, 0x50}));
    EXPECT_EQ(decode(*stored), in);
    // The same for the run-length metadata: 64 bytes leave room for
    // neither their kernel nor the metadata themselves.
    const Bytes runs = runs_of(3000, 13, 200, 6);
    ASSERT_EQ(encode(runs, FLAG_RLE).at(0) & FLAG_RLE, FLAG_RLE);
    EXPECT_FALSE(encode_into(runs, FLAG_RLE, 64));
}

// Inputs whose bound does not fit 32 bits are refused before a byte of
// them is read (the input pointer here covers one byte only).
TEST(Rans16ContainerMend, InputsBeyondA32BitBoundAreRefused) {
    const uint8_t one = 0;
    uint8_t out[64];
    for (int flags : {0x00, 0x01, 0xC5, striped(0xC1, 4)}) {
        uint32_t size = sizeof out;
        EXPECT_EQ(rans16_compress_into(&one, 0xFFFFFFFFu, out, &size, flags), nullptr);
        size = 0;
        EXPECT_EQ(rans16_compress(&one, 0xFFFFFFFFu, &size, flags), nullptr);
    }
    // 4090000000 * 1.05 + 795 still fits 32 bits with flags 0;
    // 4091000000 * 1.05 does not.
    EXPECT_GT(uint64_t(4091000000.0 * 1.05), uint64_t(UINT32_MAX));
    uint32_t size = 0;
    EXPECT_EQ(rans16_compress(&one, 4091000000u, &size, 0), nullptr);
}

TEST(Rans16ContainerMend, OrderOneOnlyStripingNeedsTheOrderBit) {
    const Bytes in = markov_bytes(2000, 8);
    uint32_t size = 0;
    EXPECT_EQ(rans16_compress(in.data(), uint32_t(in.size()), &size,
                              striped(0xC0, 4) | FLAG_STRIPE_O1_ONLY),
              nullptr);
    const Bytes s = encode(in, striped(0xC1, 4) | FLAG_STRIPE_O1_ONLY);
    EXPECT_EQ(decode(s), in);
    // Not striped (too short, or no stripe bit): the steering bit has no effect.
    EXPECT_EQ(encode(Bytes(20, 1), striped(0x00, 4) | FLAG_STRIPE_O1_ONLY), encode(Bytes(20, 1), 0));
    EXPECT_EQ(encode(in, FLAG_STRIPE_O1_ONLY), encode(in, 0));
}

// A stream that claims more bytes than its sections produce fails; the
// streams the encoder writes for empty and one-value data still decode.
TEST(Rans16ContainerMend, DecodedLengthMustMatchTheStoredOne) {
    EXPECT_FALSE(decode({0x20, 0x05}));
    EXPECT_FALSE(decode({0x20, 0x05}, 10));
    EXPECT_FALSE(decode({0x00, 0x05}));
    EXPECT_FALSE(decode({0x30}, 5));                     // nothing there for 5 bytes
    EXPECT_FALSE(decode({0x20}));                        // length missing altogether
    EXPECT_FALSE(decode({0xC0, 0x05, 0x01, 0x41, 0x00}));  // run-length section missing
    EXPECT_FALSE(decode({0xA0, 0x05, 0x02, 0x41, 0x42, 0x01}));  // packed byte missing
    EXPECT_EQ(decode({0xA0, 0x05, 0x02, 0x41, 0x42, 0x01, 0x1A}),
              (Bytes{0x41, 0x42, 0x41, 0x42, 0x42}));
    EXPECT_EQ(decode({0x20, 0x00}), Bytes{});
    EXPECT_EQ(decode({0xA0, 0x05, 0x01, 0x41, 0x00}), Bytes(5, 0x41));
    EXPECT_EQ(decode({0xB0, 0x01, 0x41, 0x00}, 7), Bytes(7, 0x41));
    // Run-length literals that expand to less than the stored length.
    EXPECT_FALSE(decode({0x60, 0x06, 0x07, 0x02, 0x01, 0x61, 0x02, 0x61, 0x62}));
    EXPECT_EQ(decode({0x60, 0x04, 0x07, 0x02, 0x01, 0x61, 0x02, 0x61, 0x62}),
              (Bytes{0x61, 0x61, 0x61, 0x62}));
}

// Coded run-length metadata longer than any encoder could write (more than
// a count byte, 256 symbols and one run byte per data byte) are refused
// before the decoder reserves memory for them.
TEST(Rans16ContainerMend, MetadataLengthIsBoundedByTheData) {
    const Bytes in = runs_of(4000, 9, 3, 20);
    const Bytes s = encode(in, FLAG_RLE);
    ASSERT_EQ(s[0] & FLAG_RLE, FLAG_RLE);
    for (uint32_t m : {4000u + 258, 0x40000000u}) {
        // flags, length 4000, A = 2m (coded), L = 1, C = 16, 16 bytes
        Bytes bad = {s[0], 0x9F, 0x20};
        uint8_t v[5];
        const int n = tessaloom::varint_put_u32(v, nullptr, 2 * m);
        bad.insert(bad.end(), v, v + n);
        bad.insert(bad.end(), {0x01, 0x10});
        bad.insert(bad.end(), 40, 0x80);
        EXPECT_FALSE(decode(bad)) << m;
    }
}

// A striped stream whose column is striped again is refused at the first
// level, however deep the nesting goes.
TEST(Rans16ContainerMend, NestedStripesAreRejected) {
    const Bytes in = markov_bytes(200, 10);
    const Bytes inner = encode(in, striped(0x00, 2));
    ASSERT_EQ(inner[0] & FLAG_STRIPE, FLAG_STRIPE);
    // flags, length 200, N = 1, one column of inner.size() bytes, the column
    Bytes outer = {FLAG_STRIPE, 0x81, 0x48, 0x01};
    uint8_t v[5];
    const int n = tessaloom::varint_put_u32(v, nullptr, uint32_t(inner.size()));
    outer.insert(outer.end(), v, v + n);
    outer.insert(outer.end(), inner.begin(), inner.end());
    EXPECT_FALSE(decode(outer));
    EXPECT_EQ(decode(inner), in);

    // 200000 levels of "08 00 01 <size of the rest>", innermost "30": each
    // level is a striped stream of length 0 with one column, the rest.
    std::vector<Bytes> heads;
    size_t rest = 1;
    for (int level = 0; level < 200000; level++) {
        Bytes head = {FLAG_STRIPE, 0x00, 0x01};
        const int k = tessaloom::varint_put_u32(v, nullptr, uint32_t(rest));
        head.insert(head.end(), v, v + k);
        rest += head.size();
        heads.push_back(std::move(head));
    }
    Bytes deep;
    deep.reserve(rest);
    for (auto it = heads.rbegin(); it != heads.rend(); ++it) deep.insert(deep.end(), it->begin(), it->end());
    deep.push_back(0x30);
    ASSERT_EQ(deep.size(), rest);
    EXPECT_FALSE(decode(deep));
}

}  // namespace

// ---------------------------------------------------------------- hostile streams

namespace {

std::vector<Bytes> sample_streams() {
    std::vector<Bytes> s;
    const Bytes text = markov_bytes(3000, 1);
    const Bytes quals = runs_of(3000, 2, 6, 5);
    s.push_back(encode(text, 0x00));
    s.push_back(encode(text, 0x01));
    s.push_back(encode(quals, 0xC1));
    s.push_back(encode(quals, 0xC5));
    s.push_back(encode(quals, 0x45));
    s.push_back(encode(text, striped(0x4D, 3)));
    s.push_back(encode(Bytes(500, 3), 0x80));
    s.push_back(encode(random_bytes(300, 3, 4), 0x80));
    s.push_back(encode(random_bytes(300, 4), 0x20));
    return s;
}

// A stream the decoder must refuse (rans16.h: a stream truncated anywhere,
// a section or table that runs past the input): refused allocating, and
// into caller buffers of len and len + 1 bytes (len at least every sample's
// length, so that no refusal comes from too small a buffer).
void expect_refused(const Bytes &stream, uint32_t len, const char *what, size_t at) {
    EXPECT_FALSE(decode(stream)) << what << " " << at << ", allocating";
    EXPECT_FALSE(decode(stream, len)) << what << " " << at << ", into " << len << " bytes";
    EXPECT_FALSE(decode(stream, len + 1)) << what << " " << at << ", into " << len + 1 << " bytes";
}

TEST(Rans16ContainerHostile, EveryTruncation) {
    for (const Bytes &s : sample_streams()) {
        const uint32_t len = 3000;
        for (size_t cut = 0; cut < s.size(); cut++)
            expect_refused(Bytes(s.begin(), s.begin() + cut), len, "cut to", cut);
    }
}

// A changed stream need not be refused: the header leaves changes to stored
// data, the packing map and other bytes without redundancy undetected (and
// a changed flags byte can turn any stream into one of those).  What holds
// is that an accepted stream decodes to the length it announces, whichever
// form is called: the allocating form's bytes are what a caller buffer of
// len or len + 1 bytes receives, and a caller buffer's bytes are what the
// allocating form returns (streams that store their length).
void expect_forms_agree(const Bytes &m, uint32_t len) {
    const auto allocated = decode(m);
    const auto into = decode(m, len);
    const auto into_more = decode(m, len + 1);
    if (allocated && allocated->size() <= len) {
        EXPECT_EQ(into, allocated);
        EXPECT_EQ(into_more, allocated);
    }
    const bool stores_length = (m[0] & FLAG_STRIPE) || !(m[0] & FLAG_NOSIZE);
    if (into && stores_length) {
        EXPECT_EQ(allocated, into);
        EXPECT_EQ(into_more, into);
    }
}

TEST(Rans16ContainerHostile, RandomByteChanges) {
    std::mt19937 rng(99);
    for (const Bytes &s : sample_streams()) {
        for (int trial = 0; trial < 400; trial++) {
            Bytes m = s;
            const int changes = 1 + int(rng() % 3);
            for (int k = 0; k < changes; k++) {
                // Favour the headers, where every byte steers the decoder.
                const size_t span = rng() % 2 ? std::min<size_t>(m.size(), 24) : m.size();
                m[rng() % span] = uint8_t(rng());
            }
            SCOPED_TRACE(testing::Message() << "trial " << trial);
            expect_forms_agree(m, 3000);
        }
    }
}

// Streams made only of header fields that claim a great deal: each is cut
// short or malformed, and is refused.
TEST(Rans16ContainerHostile, ForgedHeaders) {
    const Bytes forged[] = {
        {0x08},
        {0x08, 0x05},
        {0x08, 0x05, 0x00},
        {0x08, 0x05, 0x02, 0x01},
        {0x08, 0x05, 0x02, 0x01, 0x00, 0x30},
        {0x08, 0x05, 0x02, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x30},
        {0x08, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x01, 0x30},
        {0x40, 0x05, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x05},
        {0x40, 0x05, 0x8F, 0xFF, 0xFF, 0xFF, 0x7E, 0x05, 0x03},
        {0x40, 0x05, 0x06, 0x05, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F},
        {0x80, 0x05, 0x10, 0x01},
        {0x80, 0x05, 0x02, 0x01, 0x02, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F},
        {0xC0, 0x05, 0x00, 0x05, 0x03, 0x02, 0x01, 0x61, 0x03},
        {0x24, 0x05, 0x01},
        {0x21, 0x05, 0x01},
        {0x01, 0x08, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x05, 0x08, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(forged); i++) expect_refused(forged[i], 5, "forged header", i);
}

}  // namespace
