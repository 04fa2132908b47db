// Damaged, cut and invented read-name streams: every truncation and every
// wrong count or text size is refused, and whatever the decoder makes of
// other damage it reads and writes only inside its buffers (all of them
// against guard pages; the ASan build checks the rest) and, when it
// accepts, gives exactly `count` names of exactly `text_size` bytes.
#include <gtest/gtest.h>

#include <numeric>

#include "common/varint.h"
#include "fastq/names_format.h"
#include "fastq/names_sets.h"

using namespace namestest;
using namespace tessaloom::fastq;

namespace {

// The generated sets, at most 120 names of each (the first 60 and 60 from
// the middle, where the second mates of the mate set begin, so references
// stay): each truncation and change decodes once, also under emulators.
std::vector<Joined> small_sets() {
    std::vector<Joined> v;
    for (const NameSet &set : generated_sets()) {
        const std::vector<std::string> &n = set.names;
        if (n.size() <= 120) {
            v.push_back(join(n));
            continue;
        }
        std::vector<std::string> part(n.begin(), n.begin() + 60);
        part.insert(part.end(), n.begin() + long(n.size() / 2), n.begin() + long(n.size() / 2 + 60));
        v.push_back(join(part));
    }
    return v;
}

TEST(FastqNamesHostile, EveryTruncationRefused) {
    for (const Joined &j : small_sets()) {
        const Bytes s = encode(j);
        for (size_t k = 0; k < s.size(); ++k)
            EXPECT_FALSE(decode(Bytes(s.begin(), s.begin() + long(k)), j.lengths.size(), j.text.size()))
                << j.lengths.size() << " names cut to " << k << " of " << s.size();
    }
}

TEST(FastqNamesHostile, WrongCountOrSizeRefused) {
    for (const Joined &j : small_sets()) {
        const Bytes s = encode(j);
        const size_t count = j.lengths.size(), size = j.text.size();
        EXPECT_FALSE(decode(s, count + 1, size)) << count;
        EXPECT_FALSE(decode(s, count, size + 1)) << count;
        if (count) {
            EXPECT_FALSE(decode(s, count - 1, size)) << count;
        }
        if (size) {
            EXPECT_FALSE(decode(s, count, size - 1)) << count;
        }
    }
}

// Every byte of each stream changed three ways.  Refusing is not required
// (a changed letter in a literal decodes to another letter), staying in
// bounds and keeping the counts is.
TEST(FastqNamesHostile, SingleByteChanges) {
    for (const Joined &j : small_sets()) {
        const Bytes s = encode(j);
        const size_t step = s.size() / 400 + 1;
        for (size_t i = 0; i < s.size(); i += step) {
            for (uint8_t x : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                Bytes t = s;
                t[i] ^= x;
                const auto got = decode(t, j.lengths.size(), j.text.size());
                if (!got) continue;
                EXPECT_EQ(std::accumulate(got->lengths.begin(), got->lengths.end(), size_t(0)), j.text.size())
                    << "byte " << i << " ^ " << int(x);
            }
        }
    }
}

// Hand-made streams.  Columns are written as they are (method 0), so each
// case breaks one rule and nothing else.
struct Stream {
    Bytes b;
    Stream() {
        b.push_back(NAMES_VERSION);
        b.push_back(NAMES_TOKENISED);
    }
    Stream &byte(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Stream &column(const Bytes &c) {
        uint8_t v[tessaloom::VARINT_MAX_BYTES];
        b.insert(b.end(), v, v + tessaloom::varint_put_u32(v, nullptr, uint32_t(c.size())));
        if (!c.empty()) {
            b.push_back(COLUMN_RAW);
            b.insert(b.end(), c.begin(), c.end());
        }
        return *this;
    }
    // One position's columns, in stream order.
    Stream &position(const Bytes &type, const Bytes &num = {}, const Bytes &alpha = {}, const Bytes &other = {},
                     const Bytes &delta = {}, const Bytes &delta2 = {}) {
        return column(type).column(num).column(delta2).column(delta).column(alpha).column(other);
    }
};

const Bytes kRef0 = {0, 0, 0, 0};

// "a1" as the encoder would cut it, with raw columns: letters, a number,
// the end.
Stream a1(uint8_t positions = 3) {
    Stream s;
    s.byte(positions).column(kRef0);
    s.position({TOK_ALPHA}, {}, {'a', 0}).position({TOK_NUM}, {0, 0, 0, 1}).position({TOK_END});
    return s;
}

// Three names: `length` letters, an empty one, and one that refers back
// past the empty one to the first and ends at once.
Bytes refers_to_long_name(size_t length) {
    Bytes letters(length, 'a');
    letters.push_back(0);
    Stream s;
    s.byte(2).column({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    s.position({TOK_ALPHA, TOK_END, TOK_END}, {}, letters).position({TOK_END});
    return s.b;
}

TEST(FastqNamesHostile, HandMadeStreamsBuildAsIntended) {
    const auto refers = decode(refers_to_long_name(NAMES_REF_MAX_LENGTH), 3, NAMES_REF_MAX_LENGTH);
    ASSERT_TRUE(refers);
    EXPECT_TRUE(*refers == join({std::string(NAMES_REF_MAX_LENGTH, 'a'), "", ""}));
    const auto got = decode(a1().b, 1, 2);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == join({"a1"}));
    // Two names, the second "a2" by a delta of 1 against the first.
    Stream two;
    two.byte(3).column({0, 0, 0, 0, 0, 0, 0, 0});
    two.position({TOK_ALPHA, TOK_MATCH}, {}, {'a', 0})
        .position({TOK_NUM, TOK_DELTA}, {0, 0, 0, 1}, {}, {}, {1})
        .position({TOK_END, TOK_END});
    const auto both = decode(two.b, 2, 4);
    ASSERT_TRUE(both);
    EXPECT_TRUE(*both == join({"a1", "a2"}));
    // A two-byte delta: 7 then 7 + 0x1234.
    Stream wide;
    wide.byte(2).column({0, 0, 0, 0, 0, 0, 0, 0});
    wide.position({TOK_NUM, TOK_DELTA2}, {0, 0, 0, 7}, {}, {}, {}, {0x12, 0x34}).position({TOK_END, TOK_END});
    const auto stepped = decode(wide.b, 2, 5);
    ASSERT_TRUE(stepped);
    EXPECT_TRUE(*stepped == join({"7", "4667"}));
}

TEST(FastqNamesHostile, InconsistentStreamsRefused) {
    struct Case {
        const char *why;
        Bytes stream;
        size_t count, size;
    };
    auto s = [](auto build) {
        Stream t;
        build(t);
        return t.b;
    };
    const Case cases[] = {
        {"another version", [] { Bytes b = a1().b; b[0] = 2; return b; }(), 1, 2},
        {"unknown mode", [] { Bytes b = a1().b; b[1] = 2; return b; }(), 1, 2},
        {"more positions than allowed", s([](Stream &t) { t.byte(NAMES_MAX_TOKENS + 1); }), 1, 2},
        {"no position for the first token", s([](Stream &t) { t.byte(0).column(kRef0); }), 1, 2},
        {"name runs past the last position",
         s([](Stream &t) { t.byte(1).column(kRef0).position({TOK_ALPHA}, {}, {'a', 0}); }), 1, 1},
        {"match with no previous name", s([](Stream &t) { t.byte(1).column(kRef0).position({TOK_MATCH}); }), 1, 0},
        {"delta with no previous number",
         s([](Stream &t) { t.byte(2).column(kRef0).position({TOK_DELTA}, {}, {}, {}, {1}).position({TOK_END}); }), 1,
         1},
        {"delta of zero",
         s([](Stream &t) {
             t.byte(2).column({0, 0, 0, 0, 0, 0, 0, 0});
             t.position({TOK_NUM, TOK_DELTA}, {0, 0, 0, 5}, {}, {}, {0}).position({TOK_END, TOK_END});
         }),
         2, 2},
        {"two-byte delta below 256",
         s([](Stream &t) {
             t.byte(2).column({0, 0, 0, 0, 0, 0, 0, 0});
             t.position({TOK_NUM, TOK_DELTA2}, {0, 0, 0, 5}, {}, {}, {}, {0, 255}).position({TOK_END, TOK_END});
         }),
         2, 4},
        {"two-byte delta with no previous number",
         s([](Stream &t) {
             t.byte(2).column(kRef0).position({TOK_DELTA2}, {}, {}, {}, {}, {1, 0}).position({TOK_END});
         }),
         1, 3},
        {"number of ten digits",
         s([](Stream &t) { t.byte(2).column(kRef0).position({TOK_NUM}, {0x3B, 0x9A, 0xCA, 0x00}).position({TOK_END}); }),
         1, 10},
        {"reference before the first name",
         s([](Stream &t) { t.byte(1).column({0, 0, 0, 1}).position({TOK_END}); }), 1, 0},
        {"reference as far back as the name's own number",
         s([](Stream &t) { t.byte(1).column({0, 0, 0, 0, 0, 0, 0, 1}).position({TOK_END, TOK_END}); }), 2, 0},
        {"unknown type", s([](Stream &t) { t.byte(1).column(kRef0).position({TOKEN_TYPES}); }), 1, 0},
        {"reference to a name too long to cut again", refers_to_long_name(NAMES_REF_MAX_LENGTH + 1), 3,
         NAMES_REF_MAX_LENGTH + 1},
        {"rest token before the rest position",
         s([](Stream &t) { t.byte(2).column(kRef0).position({TOK_REST}).position({TOK_END}); }), 1, 1},
        {"empty letters",
         s([](Stream &t) { t.byte(2).column(kRef0).position({TOK_ALPHA}, {}, {0}).position({TOK_END}); }), 1, 0},
        {"letters without their end",
         s([](Stream &t) { t.byte(2).column(kRef0).position({TOK_ALPHA}, {}, {'a'}).position({TOK_END}); }), 1, 1},
        {"bytes left in a column",
         s([](Stream &t) { t.byte(1).column(kRef0).position({TOK_END}, {}, {}, {'x'}); }), 1, 0},
        {"type column longer than the count",
         s([](Stream &t) { t.byte(1).column(kRef0).position({TOK_END, TOK_END}); }), 1, 0},
        {"unknown column method", [] { Stream t; t.byte(1).column(kRef0).b.insert(t.b.end(), {1, 4, 0}); return t.b; }(),
         1, 0},
        {"bytes after the last column", [] { Bytes b = a1().b; b.push_back(0); return b; }(), 1, 2},
        {"stored lengths short of the size", {NAMES_VERSION, NAMES_STORED, 1, 'a', 'b'}, 1, 2},
        {"stored length unterminated", {NAMES_VERSION, NAMES_STORED, 0x81}, 1, 1},
    };
    for (const Case &c : cases) EXPECT_FALSE(decode(c.stream, c.count, c.size)) << c.why;
}

}  // namespace
