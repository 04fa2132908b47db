// What each codec's header says it detects, one case per claim: a small
// stream, one edit, and the outcome the header promises (refused, decoded
// exactly, or not detected: a success with other bytes).  The cases that
// are not detected are here too, so that the headers cannot come to claim
// more than the decoders check.  The one way to detect every change is the
// tessaloom frame's CRC-32C checks (docs/formats/tessaloom.md).
//
// The fixture is "FFFFFF:" and 26 more 'F' (the 4x16 order-0 stream
// 00 21 | 3A 46 00 01 3F | four states), where the offsets below name
// the fields of each stream; the coded-word cases use 3000 bytes of text.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/codec_table.h"
#include "support/test_data.h"
#include "tessaloom/tessaloom.h"
#ifdef TESSALOOM_HAVE_RANS32
#include "rans32/rans32.h"
#endif

namespace {

using testsupport::Bytes;

enum class Outcome { Refused, Exact, Undetected };

const char *outcome_name(Outcome o) {
    return o == Outcome::Refused ? "refused" : o == Outcome::Exact ? "decoded exactly" : "undetected";
}

struct Coder {
    std::function<std::optional<Bytes>(const Bytes &)> encode;
    std::function<std::optional<Bytes>(const Bytes &)> decode;
};

template <class F>
std::optional<Bytes> take(F call) {
    uint32_t n = 0;
    uint8_t *p = call(&n);
    return testsupport::adopt(p, n);
}

Coder rans16_coder(int flags) {
    return {[flags](const Bytes &in) {
                return take([&](uint32_t *n) { return rans16_compress(in.data(), uint32_t(in.size()), n, flags); });
            },
            [](const Bytes &s) {
                return take([&](uint32_t *n) { return rans16_uncompress(s.data(), uint32_t(s.size()), n); });
            }};
}
Coder range_coder(int flags) {
    return {[flags](const Bytes &in) {
                return take([&](uint32_t *n) { return range_compress(in.data(), uint32_t(in.size()), n, flags); });
            },
            [](const Bytes &s) {
                return take([&](uint32_t *n) { return range_uncompress(s.data(), uint32_t(s.size()), n); });
            }};
}
Coder rans8_coder(int order) {
    return {[order](const Bytes &in) {
                return take([&](uint32_t *n) { return rans8_compress(in.data(), uint32_t(in.size()), n, order); });
            },
            [](const Bytes &s) {
                return take([&](uint32_t *n) { return rans8_uncompress(s.data(), uint32_t(s.size()), n); });
            }};
}
#ifdef TESSALOOM_HAVE_RANS32
Coder rans32_coder(int order) {
    return {[order](const Bytes &in) {
                return take([&](uint32_t *n) { return rans32_compress(in.data(), uint32_t(in.size()), n, order); });
            },
            [order](const Bytes &s) {
                return take([&](uint32_t *n) { return rans32_uncompress(s.data(), uint32_t(s.size()), n, order); });
            }};
}
#endif

Bytes fixture() {
    const std::string s = "FFFFFF:" + std::string(26, 'F');
    return Bytes(s.begin(), s.end());
}

// Edits.
std::function<void(Bytes &)> set(size_t at, uint8_t v) {
    return [at, v](Bytes &s) { s.at(at) = v; };
}
std::function<void(Bytes &)> flip(size_t at, uint8_t mask) {
    return [at, mask](Bytes &s) { s.at(at) ^= mask; };
}
std::function<void(Bytes &)> flip_from_end(size_t back, uint8_t mask) {
    return [back, mask](Bytes &s) { s.at(s.size() - back) ^= mask; };
}
std::function<void(Bytes &)> flip_middle() {
    return [](Bytes &s) { s.at(s.size() / 2) ^= 0x04; };
}
void cut_last(Bytes &s) { s.pop_back(); }
void append_byte(Bytes &s) { s.push_back(0x00); }

struct Case {
    const char *claim;
    Coder coder;
    bool text;  // the 3000 bytes of text instead of the fixture
    std::function<void(Bytes &)> edit;
    Outcome want;
};

std::vector<Case> cases() {
    using O = Outcome;
    std::vector<Case> v = {
        // 4x16 order 0: 00 21 | alphabet 3A 46 00 | frequencies 01 3F | states.
        {"rans16: a cut stream", rans16_coder(0), false, cut_last, O::Refused},
        {"rans16: a changed frequency", rans16_coder(0), false, set(5, 0x02), O::Refused},
        {"rans16: a changed state", rans16_coder(0), false, flip(7, 0x01), O::Refused},
        {"rans16: a changed coded word", rans16_coder(0), true, flip_middle(), O::Refused},
        {"rans16: a changed last coded word", rans16_coder(0), true, flip_from_end(1, 0x10), O::Refused},
        {"rans16: a changed flags byte", rans16_coder(0), false, set(0, 0x01), O::Refused},
        {"rans16: a changed length", rans16_coder(0), false, set(1, 0x22), O::Refused},
        {"rans16: bytes after the stream", rans16_coder(0), false, append_byte, O::Exact},
        // Which byte a table entry names, its frequency kept, moves no state.
        {"rans16: an order-0 entry naming another byte", rans16_coder(0), false, set(2, 0x30), O::Undetected},
        // Order 1: 01 21 | header A0 | context alphabet 3A 46 ...
        {"rans16: an order-1 context naming another byte", rans16_coder(1), false, set(4, 0x30), O::Undetected},
        // Stored data and the packing map carry no redundancy.
        {"rans16: a changed stored byte", rans16_coder(FLAG_CAT), false, flip(5, 0x01), O::Undetected},
        {"rans16: a changed packing map", rans16_coder(FLAG_PACK), false, set(3, 0x3B), O::Undetected},

        // Arithmetic order 0: 00 21 | m = 47 | coder byte 0 | coded bytes.
        {"range: a cut stream", range_coder(0), false, cut_last, O::Refused},
        {"range: a changed symbol count m", range_coder(0), false, set(2, 0x48), O::Refused},
        {"range: a changed coded byte", range_coder(0), false, flip(6, 0x01), O::Refused},
        {"range: a changed coded byte, text", range_coder(1), true, flip_middle(), O::Refused},
        {"range: a changed run-length coded byte", range_coder(FLAG_RLE), true, flip_middle(), O::Refused},
        {"range: a changed flags byte", range_coder(0), false, set(0, 0x01), O::Refused},
        {"range: a changed length", range_coder(0), false, set(1, 0x22), O::Refused},
        {"range: coder byte 0, which carries nothing", range_coder(0), false, set(3, 0x5A), O::Exact},
        {"range: bytes after the stream", range_coder(0), false, append_byte, O::Exact},
        {"range: a changed stored byte", range_coder(FLAG_CAT), false, flip(5, 0x01), O::Undetected},
        {"range: a changed packing map", range_coder(FLAG_PACK), false, set(3, 0x3B), O::Undetected},

        // 4x8 order 0: 00 | coded length | raw length | 3A 7C 46 8F 83 00 | states.
        {"rans8: a cut stream", rans8_coder(0), false, cut_last, O::Refused},
        {"rans8: bytes after the stream", rans8_coder(0), false, append_byte, O::Refused},
        {"rans8: a changed coded length", rans8_coder(0), false, flip(1, 0x01), O::Refused},
        {"rans8: a changed raw length", rans8_coder(0), false, flip(5, 0x01), O::Refused},
        {"rans8: a changed order byte", rans8_coder(0), false, set(0, 0x01), O::Refused},
        {"rans8: a changed frequency", rans8_coder(0), false, flip(10, 0x01), O::Refused},
        {"rans8: a changed state", rans8_coder(0), false, flip(16, 0x01), O::Refused},
        {"rans8: a changed coded byte", rans8_coder(1), true, flip_middle(), O::Refused},
        {"rans8: an order-0 entry naming another byte", rans8_coder(0), false, set(9, 0x30), O::Undetected},
#ifdef TESSALOOM_HAVE_RANS32
        // 32-way order 0: raw length | 3A 7C 46 8F 83 00 | 32 states.
        {"rans32: a cut stream", rans32_coder(0), false, cut_last, O::Refused},
        {"rans32: a changed state", rans32_coder(0), false, flip(12, 0x01), O::Refused},
        {"rans32: a changed coded word", rans32_coder(1), true, flip_middle(), O::Refused},
        {"rans32: an order-0 entry naming another byte", rans32_coder(0), false, set(4, 0x30), O::Undetected},
#endif
    };
    return v;
}

TEST(Detection, EveryHeaderClaimHoldsAndNoMore) {
    const Bytes small = fixture(), text = testsupport::markov_bytes(3000, 21);
    // The fixture's 4x16 stream, as the offsets above read it.
    const auto r16 = rans16_coder(0).encode(small);
    ASSERT_TRUE(r16);
    EXPECT_EQ(*r16, Bytes({0x00, 0x21, 0x3A, 0x46, 0x00, 0x01, 0x3F, 0xC0, 0x94, 0x00, 0x00, 0x40,
                           0x92, 0x00, 0x00, 0xC0, 0xEF, 0x23, 0x00, 0x40, 0x92, 0x00, 0x00}));
    for (const Case &c : cases()) {
        const Bytes &in = c.text ? text : small;
        const auto s = c.coder.encode(in);
        ASSERT_TRUE(s) << c.claim;
        ASSERT_EQ(c.coder.decode(*s), in) << c.claim;
        Bytes bad = *s;
        c.edit(bad);
        ASSERT_NE(bad, *s) << c.claim << ": the edit changed nothing";
        const auto got = c.coder.decode(bad);
        const Outcome o = !got ? Outcome::Refused : *got == in ? Outcome::Exact : Outcome::Undetected;
        EXPECT_EQ(outcome_name(o), std::string(outcome_name(c.want))) << c.claim;
        // What is not detected still has the announced length.
        if (o == Outcome::Undetected) {
            EXPECT_EQ(got->size(), in.size()) << c.claim;
        }
    }
}

}  // namespace
