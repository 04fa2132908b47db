// The adaptive arithmetic container: exact streams of the small cases, the
// flag rules, striping, the size bound, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "common/varint.h"
#include "range/container.h"
#include "range/payload.h"
#include "support/range_calls.h"
#include "support/test_data.h"

using namespace rangetest;

namespace {

Bytes text(size_t n) {
    Bytes t;
    const std::string words = "a range coder learns as it goes; ";
    for (size_t i = 0; i < n; i++) t.push_back(uint8_t(words[(i * 3 + i / 11) % words.size()]));
    return t;
}

Bytes payload(uint32_t (*enc)(const uint8_t *, uint32_t, uint8_t *, uint32_t), const Bytes &d) {
    Bytes out(d.size() * 2 + 1000);
    out.resize(enc(d.data(), uint32_t(d.size()), out.data(), uint32_t(out.size())));
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes r;
    for (const Bytes &p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

TEST(RangeBound, Examples) {
    EXPECT_EQ(range_compress_bound(1000, 0), 1830);
    EXPECT_EQ(range_compress_bound(1000, 1), 199981);
    EXPECT_EQ(range_compress_bound(1000, FLAG_PACK), 199982);
    EXPECT_EQ(range_compress_bound(1000, FLAG_RLE), 199981 + 776);
    EXPECT_EQ(range_compress_bound(0, 0), 780);
    EXPECT_EQ(tessaloom::range_payload_limit(0), 775u);
    EXPECT_EQ(tessaloom::range_payload_limit(1000), 1825u);
}

// Empty input: the six-byte payload is not shorter than nothing, so the
// data are stored, every transform bit cleared on the way.
TEST(RangeContainer, EmptyInput) {
    for (int f : {0x00, 0x01, 0x02, 0x03, 0x40, 0x41, 0x80, 0xC1, 0xC3, 0x08, 0x20}) {
        EXPECT_EQ(encode({}, f), (Bytes{0x20, 0x00})) << f;
        const Bytes want = f & FLAG_CAT ? Bytes{0x20, 0x00} : Bytes{0x30};
        EXPECT_EQ(encode({}, f | FLAG_NOSIZE), want) << f;
    }
    EXPECT_EQ(decode({0x20, 0x00}), Bytes{});
    EXPECT_EQ(decode({0x30}, 0), Bytes{});
}

// Six bytes or fewer (after packing) are always stored; the stored flags
// byte keeps FLAG_RLE as it stands.
TEST(RangeContainer, SixBytesOrFewerAreStored) {
    for (int n = 1; n <= 6; n++) {
        Bytes d(size_t(n), 0x07);
        for (int f : {0x00, 0x01, 0x40, 0x41}) {
            const uint8_t b = uint8_t(0x20 | (f & FLAG_RLE));
            EXPECT_EQ(encode(d, f), cat({{b, uint8_t(n)}, d})) << n << " " << f;
            EXPECT_EQ(encode(d, f | FLAG_NOSIZE), cat({{uint8_t(b | 0x10)}, d}));
        }
    }
    // 40 bytes of two values pack into 5: stored behind the packing section.
    Bytes two;
    for (int i = 0; i < 40; i++) two.push_back(i % 3 ? 'x' : 'y');
    const auto s = encode(two, 0xC1);
    ASSERT_TRUE(s);
    EXPECT_EQ(Bytes(s->begin(), s->begin() + 6), (Bytes{0xE0, 40, 0x02, 'x', 'y', 5}));
    EXPECT_EQ(s->size(), 11u);
    EXPECT_EQ(decode(*s), two);
}

// FLAG_CAT: 0x20 exactly, the length and the data, whatever else is set
// (FLAG_EXT included, without a message), unless the input is striped.
TEST(RangeContainer, CatStoresTheDataAsTheyAre) {
    const Bytes d = text(30);
    testing::internal::CaptureStderr();
    EXPECT_EQ(encode(d, 0xFF & ~FLAG_STRIPE), cat({{0x20, 30}, d}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto striped = encode(d, FLAG_CAT | FLAG_STRIPE);
    ASSERT_TRUE(striped);
    EXPECT_EQ((*striped)[0], FLAG_CAT | FLAG_STRIPE);
    EXPECT_EQ(decode(*striped), d);
}

TEST(RangeContainer, InputsAbove20BytesAreStriped) {
    for (size_t n : {20u, 21u}) {
        const Bytes d = text(n);
        const auto s = encode(d, FLAG_STRIPE | FLAG_NOSIZE | 1);
        ASSERT_TRUE(s);
        if (n == 20) {
            EXPECT_EQ((*s)[0] & FLAG_STRIPE, 0) << "not striped";
        } else {
            // NOSIZE is dropped: the length is always stored, then N = 4.
            EXPECT_EQ(Bytes(s->begin(), s->begin() + 3), (Bytes{0x09, 21, 4}));
        }
        EXPECT_EQ(decode(*s, long(n)), d);
    }
}

// Order bits 1: inputs of 7 bytes run the order-0 coder (the bits cleared),
// 8 bytes the order-1 coder.
TEST(RangeContainer, OrderOneNeedsEightBytes) {
    using tessaloom::range_encode_o0_rle;
    using tessaloom::range_encode_o1_rle;
    const Bytes seven(7, 0), eight(8, 0);
    EXPECT_EQ(encode(seven, 0x41), cat({{0x40, 7}, payload(range_encode_o0_rle, seven)}));
    EXPECT_EQ(encode(eight, 0x41), cat({{0x41, 8}, payload(range_encode_o1_rle, eight)}));
    // Packing leaves one byte for the order-1 coder: stored after all.
    Bytes two(8, 'a');
    two[3] = 'b';
    EXPECT_EQ(encode(two, 0x81), (Bytes{0xA0, 8, 2, 'a', 'b', 1, 0x08}));
    for (const Bytes &d : {seven, eight, two}) EXPECT_EQ(decode(*encode(d, 0xC1)), d);
}

// Order bits 2 and 3 mean order 0 in both directions.
TEST(RangeContainer, OrderBitsTwoAndThreeAreOrderZero) {
    using tessaloom::range_encode_o0;
    using tessaloom::range_encode_o0_rle;
    const Bytes d = text(2000);
    for (int f : {0x02, 0x03, 0x42, 0x43}) {
        const auto s = encode(d, f);
        ASSERT_TRUE(s);
        const Bytes p = payload(f & FLAG_RLE ? range_encode_o0_rle : range_encode_o0, d);
        EXPECT_EQ(*s, cat({{uint8_t(f), 0x8F, 0x50}, p})) << f;
        EXPECT_EQ(decode(*s), d);
    }
}

// More than 16 distinct values drop packing; all 256 keep the section (its
// count byte 0 means "one symbol per byte").
TEST(RangeContainer, PackingIsDroppedAbove16ValuesButKeptFor256) {
    Bytes d17, d256;
    std::mt19937 rng(1);
    for (int i = 0; i < 3000; i++) {
        d17.push_back(uint8_t('A' + i % 17));
        d256.push_back(uint8_t(rng()));
    }
    const auto s17 = encode(d17, FLAG_PACK);
    ASSERT_TRUE(s17);
    EXPECT_EQ((*s17)[0] & FLAG_PACK, 0);
    EXPECT_EQ(decode(*s17), d17);
    const auto s256 = encode(d256, FLAG_PACK);
    ASSERT_TRUE(s256);
    EXPECT_EQ(Bytes(s256->begin(), s256->begin() + 6), (Bytes{0xA0, 0x97, 0x38, 0x00, 0x97, 0x38}));
    EXPECT_EQ(decode(*s256), d256);
}

TEST(RangeContainer, ColumnCounts) {
    const Bytes d = text(300);
    for (int n : {0, 1, 4, 255}) {
        const auto s = encode(d, FLAG_STRIPE | TESSALOOM_STRIPES(n) | 1);
        ASSERT_TRUE(s) << n;
        EXPECT_EQ((*s)[3], n ? n : 4);
        EXPECT_EQ(decode(*s), d);
    }
    uint32_t size = 0;
    for (int flags : {FLAG_STRIPE | TESSALOOM_STRIPES(256), FLAG_STRIPE | int(0x7FFFFF00)}) {
        EXPECT_EQ(range_compress(d.data(), uint32_t(d.size()), &size, flags), nullptr);
    }
    // Not striped at all, so the count is never looked at.
    EXPECT_TRUE(encode(text(20), FLAG_STRIPE | TESSALOOM_STRIPES(256)));
}

// Columns beyond the input are empty streams of the single byte 30.
TEST(RangeContainer, MoreColumnsThanBytes) {
    const Bytes d = text(25);
    const auto s = encode(d, FLAG_STRIPE | TESSALOOM_STRIPES(40));
    ASSERT_TRUE(s);
    ASSERT_EQ(Bytes(s->begin(), s->begin() + 3), (Bytes{0x08, 25, 40}));
    // One-byte columns: 0x40 and 0x00 store 70 xx and 30 xx; the later
    // columns' only candidate packs (B0 01 xx 00); then 15 empty columns.
    for (int i = 0; i < 40; i++) EXPECT_EQ((*s)[3 + i], i < 2 ? 2 : i < 25 ? 4 : 1) << i;
    EXPECT_EQ(Bytes(s->begin() + 43, s->begin() + 51),
              (Bytes{0x70, d[0], 0x30, d[1], 0xB0, 0x01, d[2], 0x00}));
    for (int i = 0; i < 15; i++) EXPECT_EQ((*s)[s->size() - 15 + i], 0x30);
    EXPECT_EQ(decode(*s), d);
}

// Striped or not, a stream needs at least its length as capacity (a larger
// buffer is filled to the length); a FLAG_NOSIZE one exactly its length.
TEST(RangeContainer, CapacityRules) {
    const Bytes d = text(500);
    const auto striped = encode(d, FLAG_STRIPE | 1);
    const auto striped4 = encode(text(1000), FLAG_STRIPE | TESSALOOM_STRIPES(4));
    const auto plain = encode(d, 1);
    ASSERT_TRUE(striped && striped4 && plain);
    EXPECT_EQ(decode(*striped, 500), d);
    EXPECT_EQ(decode(*striped, 501), d);
    EXPECT_EQ(decode(*striped, 1 << 20), d);
    EXPECT_FALSE(decode(*striped, 499));
    EXPECT_EQ(decode(*striped4, 1001), text(1000));
    EXPECT_EQ(decode(*striped4, 1000), text(1000));
    EXPECT_EQ(decode(*plain, 501), d);
    EXPECT_FALSE(decode(*plain, 499));
    // FLAG_NOSIZE: the capacity is the length.
    const auto nosize = encode(d, FLAG_NOSIZE | 1);
    ASSERT_TRUE(nosize);
    EXPECT_EQ(decode(*nosize, 500), d);
    EXPECT_FALSE(decode(*nosize));
}

// The only message the library writes, exactly, and nothing for any other
// failure.
TEST(RangeContainer, ExternalCoderIsRefusedWithItsMessage) {
    const Bytes d = text(1000);
    const std::string msg = "Tessaloom has been compiled without libbz2 support\n";
    uint32_t size = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(range_compress(d.data(), uint32_t(d.size()), &size, FLAG_EXT | 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), msg);

    Bytes s = *encode(d, 0);
    ASSERT_EQ(s[0], 0x00);
    s[0] = FLAG_EXT;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decode(s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), msg);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(decode({0x00, 0x05}));
    EXPECT_FALSE(decode({0x08, 0x05, 0x00}));
    EXPECT_EQ(range_compress(d.data(), uint32_t(d.size()), &size, FLAG_STRIPE | TESSALOOM_STRIPES(300)),
              nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RangeContainer, TrailingBytesAreIgnored) {
    const Bytes d = text(3000);
    for (int f : {0x00, 0x01, 0x41, 0xC1, 0x20, 0x09, 0x49}) {
        Bytes s = *encode(d, f);
        s.insert(s.end(), {0xFF, 0x00, 0x12, 0x34, 0x80, 0x80});
        EXPECT_EQ(decode(s), d) << f;
    }
}

// A capacity below the bound: coded when the payload limit fits, stored when
// only the data fit, refused when neither does; never written past.
TEST(RangeContainer, SmallCapacitiesAreStoredOrRefused) {
    const Bytes d = text(1000);
    const uint32_t h = 3, limit = tessaloom::range_payload_limit(1000);
    struct Case {
        uint32_t cap;
        int result;  // 0 refused, 1 stored, 2 coded
    } cases[] = {{h + limit, 2}, {h + limit - 1, 1}, {h + 1000, 1}, {h + 999, 0}, {2, 0}, {0, 0}};
    for (const Case &c : cases) {
        harness::GuardedBuffer out(c.cap);
        uint32_t size = c.cap;
        uint8_t *r = range_compress_into(d.data(), 1000, out.data(), &size, 0);
        ASSERT_EQ(r != nullptr, c.result != 0) << c.cap;
        if (!r) continue;
        const Bytes s(out.data(), out.data() + size);
        EXPECT_EQ(s[0], c.result == 1 ? 0x20 : 0x00);
        EXPECT_EQ(decode(s), d);
    }
}

// Order 1 on small random data needs more than the payload limit: with just
// the limit as room the encoder stores instead of writing past the room.
TEST(RangeContainer, PayloadThatOutgrowsItsRoomIsStored) {
    std::mt19937 rng(9);
    Bytes d(60000);
    for (auto &b : d) b = uint8_t(rng() % 200);
    const uint32_t cap = 4 + tessaloom::range_payload_limit(60000);
    harness::GuardedBuffer out(cap);
    uint32_t size = cap;
    ASSERT_TRUE(range_compress_into(d.data(), 60000, out.data(), &size, 1));
    EXPECT_EQ(out.data()[0], 0x20);
    EXPECT_EQ(decode(Bytes(out.data(), out.data() + size)), d);
}

// Striped encoding with capacities far below its bound: a stream that
// decodes, or a refusal, never a write past the capacity.  The many short
// columns of few values give capacities where a method tried after a
// column's winner runs out of room having written over it.
TEST(RangeContainer, StripedSmallCapacities) {
    struct Case {
        Bytes in;
        int flags;
        uint32_t caps, step;  // capacities 0, step, 2 * step, ... below caps
    } cases[] = {
        {text(2000), FLAG_STRIPE | 1, 2400, 37},
        {testsupport::random_bytes(460, 2, 8), FLAG_STRIPE | 0x41 | TESSALOOM_STRIPES(70), 1300, 1},
    };
    for (const Case &c : cases) {
        const uint32_t n = uint32_t(c.in.size());
        int produced = 0;
        for (uint32_t cap = 0; cap < c.caps; cap += c.step) {
            harness::GuardedBuffer out(cap);
            uint32_t size = cap;
            if (!range_compress_into(c.in.data(), n, out.data(), &size, c.flags)) continue;
            produced++;
            EXPECT_EQ(decode(Bytes(out.data(), out.data() + size)), c.in) << n << " bytes, " << cap;
        }
        EXPECT_GT(produced, 0) << n << " bytes";
    }
}

// A bound beyond 32 bits is refused before the input is touched.
TEST(RangeContainer, InputsWhoseBoundExceeds32BitsAreRefused) {
    const uint8_t one = 0;
    uint8_t out[16];
    uint32_t size = sizeof out;
    EXPECT_EQ(range_compress(&one, 0xFFFFFFFFu, &size, 0), nullptr);
    EXPECT_EQ(range_compress(&one, 4090444301u, &size, 0), nullptr);
    EXPECT_EQ(range_compress_into(&one, 4000000000u, out, &size, FLAG_CAT), nullptr);
    EXPECT_LE(range_compress_bound(4090444300u, 0), int64_t(UINT32_MAX));
    EXPECT_GT(range_compress_bound(4090444301u, 0), int64_t(UINT32_MAX));
}

// Streams that end right after their header: only a zero length (or a
// packed single value, which needs no payload) decodes.
TEST(RangeContainer, HeaderOnlyStreams) {
    EXPECT_EQ(decode({0x20, 0x00}), Bytes{});
    EXPECT_EQ(decode({0x00, 0x00}), Bytes{});
    EXPECT_EQ(decode({0x30}, 0), Bytes{});
    EXPECT_EQ(decode({0xA0, 0x05, 0x01, 0x41, 0x00}), Bytes(5, 0x41));
    for (const Bytes &s : {Bytes{0x00, 0x05}, Bytes{0x20, 0x05}, Bytes{0x41, 0x81, 0x00}, Bytes{0x20}}) {
        EXPECT_FALSE(decode(s)) << int(s[0]);
    }
    EXPECT_FALSE(decode({0x10}, 5));
    EXPECT_FALSE(decode({0xA0, 0x05, 0x02, 0x41, 0x42, 0x01}));  // packed bytes missing
}

// A column that is itself striped is refused: nesting has no bound.
TEST(RangeContainer, NestedStripingIsRefused) {
    const Bytes d = text(100);
    const Bytes inner = *encode(d, FLAG_STRIPE | TESSALOOM_STRIPES(1));
    ASSERT_EQ(inner[0], FLAG_STRIPE);
    ASSERT_LT(inner.size(), 128u);
    const Bytes outer = cat({{FLAG_STRIPE, 100, 1, uint8_t(inner.size())}, inner});
    EXPECT_FALSE(decode(outer));
    EXPECT_FALSE(decode(outer, 100));
    // The same column without its striping bit is an ordinary column.
    Bytes flat = cat({{FLAG_CAT | FLAG_NOSIZE}, d});
    EXPECT_EQ(decode(cat({{FLAG_STRIPE, 100, 1, uint8_t(flat.size())}, flat})), d);
}

}  // namespace

namespace {

// A valid stream whose stored length alone is raised: by much (twice, and
// to 2^31 - 2) it is refused, since the payload runs out, and the refusal
// comes within a stretch of the payload's end, not after 2 GB of filler.
// Raised by one, the decoder may stay exactly on the encoder's path (a
// symbol at the bottom of the interval that needs no new byte leaves low
// and so the flushed bytes unchanged): then the stream is, byte for byte,
// what the encoder writes for the longer data, and no decoder can tell.
TEST(RangeContainer, RaisedStoredLengthIsRefused) {
    const Bytes d = text(3000);
    for (int f : {0x00, 0x01, 0x41, 0x40}) {
        const auto s = encode(d, f);
        ASSERT_TRUE(s);
        uint32_t len = 0;
        const int v = tessaloom::varint_get_u32(s->data() + 1, s->data() + s->size(), &len);
        ASSERT_EQ(len, 3000u);
        for (uint32_t raised : {3001u, 6000u, 0x7FFFFFFEu}) {
            Bytes r(s->size() + 8);
            r[0] = (*s)[0];
            const int w = tessaloom::varint_put_u32(r.data() + 1, r.data() + r.size(), raised);
            std::memcpy(r.data() + 1 + w, s->data() + 1 + v, s->size() - 1 - size_t(v));
            r.resize(s->size() - size_t(v) + size_t(w));
            const auto got = decode(r);
            if (raised > 3001) {
                EXPECT_FALSE(got) << "flags " << f << " length " << raised;
            } else if (got) {
                EXPECT_EQ(Bytes(got->begin(), got->begin() + 3000), d);
                EXPECT_EQ(encode(*got, f), r) << "flags " << f;
            }
        }
    }
}

}  // namespace
