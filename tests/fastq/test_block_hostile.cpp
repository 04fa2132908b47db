// Damaged, cut and invented FASTQ blocks: every truncation and every wrong
// raw size is refused, header fields out of range are refused, and whatever
// the decoder makes of other changed bytes it reads and writes only inside
// its buffers (both against guard pages; the ASan build checks the rest).
#include <gtest/gtest.h>

#include "common/varint.h"
#include "fastq/block.h"
#include "fastq/block_fixtures.h"
#include "fastq/block_format.h"

using namespace blocktest;
using namespace tessaloom::fastq;

namespace {

// Small blocks that between them hold every optional part: bitmaps of both
// kinds, varint lengths, a missing final line end, empty reads.  Coded at
// the levels of both quality codings: the static side stream below 7, the
// trial among the side coder and the adaptive model from 7.
std::vector<Bytes> small_blocks() {
    std::vector<Bytes> v;
    Shape s;
    s.records = 12;
    s.min_len = 30;
    s.max_len = 30;
    v.push_back(generate(s));
    s.min_len = 0;
    s.max_len = 60;
    s.mixed_crlf = true;
    s.mixed_plus = true;
    s.lower = true;
    s.final_eol = false;
    v.push_back(generate(s));
    return v;
}

TEST(FastqBlockHostile, EveryTruncationRefused) {
    for (const Bytes &text : small_blocks())
        for (int level : {1, 5, 9}) {
            const Bytes coded = encode(text, level);
            ASSERT_FALSE(coded.empty());
            for (size_t k = 0; k < coded.size(); ++k)
                EXPECT_FALSE(decode(Bytes(coded.begin(), coded.begin() + long(k)), text.size()))
                    << "cut to " << k << " of " << coded.size() << " at level " << level;
        }
}

TEST(FastqBlockHostile, WrongRawSizeRefused) {
    for (const Bytes &text : small_blocks()) {
        const Bytes coded = encode(text);
        for (size_t size : {size_t(0), size_t(1), text.size() - 1, text.size() + 1, 2 * text.size()})
            EXPECT_FALSE(decode(coded, size)) << "raw size " << size << " for " << text.size();
    }
}

// The header is version, count, layout, name bytes, bases; each field given
// a value out of range on its own.
TEST(FastqBlockHostile, HeaderFieldsOutOfRangeRefused) {
    const Bytes text = small_blocks()[0];
    const Bytes coded = encode(text);
    // The fields of this block are one byte each except the name bytes (2).
    ASSERT_EQ(coded[1], 12);
    ASSERT_EQ(coded[2], 0);
    struct Change {
        const char *what;
        size_t at;
        uint8_t value;
    };
    const Change changes[] = {
        {"version 0", 0, 0},
        {"version 2", 0, FASTQ_BLOCK_VERSION + 1},
        {"no records", 1, 0},
        {"a record more", 1, 13},
        {"more records than the text can hold", 1, 127},
        {"unknown layout bit", 2, 0x20},
        {"line-end field 3", 2, 3 << LAYOUT_EOL_SHIFT},
        {"'+' field 3", 2, 3 << LAYOUT_PLUS_SHIFT},
        {"every line end CRLF", 2, LAYOUT_ALL_SET << LAYOUT_EOL_SHIFT},
        {"every '+' with the name", 2, LAYOUT_ALL_SET << LAYOUT_PLUS_SHIFT},
        {"no final line end", 2, LAYOUT_NO_FINAL_EOL},
    };
    for (const Change &c : changes) {
        Bytes bad = coded;
        bad[c.at] = c.value;
        EXPECT_FALSE(decode(bad, text.size())) << c.what;
    }
    // Sizes beyond raw_size: a varint as large as 32 bits allows.
    for (size_t field : {size_t(3), size_t(5)}) {
        Bytes bad(coded.begin(), coded.begin() + long(field));
        uint8_t big[tessaloom::VARINT_MAX_BYTES];
        const int k = tessaloom::varint_put_u32(big, nullptr, 0xFFFFFFFFu);
        bad.insert(bad.end(), big, big + k);
        uint32_t old;
        const int skip = tessaloom::varint_get_u32(coded.data() + field, nullptr, &old);
        bad.insert(bad.end(), coded.begin() + long(field) + skip, coded.end());
        EXPECT_FALSE(decode(bad, text.size())) << "size field at " << field;
    }
    // Bytes after the last stream.
    Bytes longer = coded;
    longer.push_back(0);
    EXPECT_FALSE(decode(longer, text.size())) << "a byte after the block";
}

// Every byte changed three ways: refused, or accepted with the output
// confined to its buffer (stored and packed streams take any byte, so a
// change there gives other text of the same size).  A changed version byte
// is always refused.
TEST(FastqBlockHostile, ChangedBytesStayInBounds) {
    for (const Bytes &text : small_blocks())
        for (int level : {5, 9}) {
            const Bytes coded = encode(text, level);
            for (size_t i = 0; i < coded.size(); ++i)
                for (uint8_t x : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                    Bytes bad = coded;
                    bad[i] ^= x;
                    const std::optional<Bytes> got = decode(bad, text.size());
                    if (i == 0) {
                        EXPECT_FALSE(got.has_value()) << "version changed by " << int(x) << " at level " << level;
                    }
                    if (got) {
                        EXPECT_EQ(got->size(), text.size()) << "level " << level;
                    }
                }
        }
}

}  // namespace
