// No work out of proportion to the input: a damaged stream is refused
// before its decoder has written more than a fixed amount of output per
// input byte.  Every row of the codec table (support/codec_table.h) whose
// codec decodes into a caller's buffer, through that buffer: a lazily
// provided 64 MiB whose written pages are counted after each refusal, so
// the measure is the decoder's own writes, exactly, with no clock.
//
// Streams: a text-like and a run-heavy sample, each damaged by
//  - every cut in the first 64 bytes and 32 cuts spread over the rest;
//  - a changed byte at 200 positions spread over the stream;
//  - the stored length raised to the buffer's size, alone and with each
//    of 16 spread cuts (a few bytes announcing far more than they hold).
// A damaged stream may still be accepted (a valid stream of other bytes):
// only refusals are measured.  The bound is far below the densest valid
// streams (some 22,700 bytes per stream byte for 12-bit rANS, 363,000 for
// the arithmetic coder; fuzz/bounded_work.cpp holds any input to those):
// these samples decode to a few bytes per stream byte, so a decoder that
// writes past what the bytes it read stand for stands out.  The bound is kPerInputByte bytes per stream
// byte plus a slack: the arithmetic decoders look for exhausted input once
// per 65,536 literals, and pages are counted, not bytes: an order-1 rANS
// lane writes its own segment of the output, so with 32 lanes a refusal
// may touch two pages per lane having written a few bytes in each.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/varint.h"
#include "harness/guarded.h"
#include "support/codec_table.h"
#include "support/test_data.h"
#include "tessaloom/tessaloom.h"
#ifdef TESSALOOM_HAVE_RANS32
#include "rans32/rans32.h"
#endif

namespace {

using testsupport::Bytes;

constexpr uint32_t kCap = (64u << 20) - 1;
constexpr uint64_t kPerInputByte = 64;
constexpr uint64_t kStride = 1u << 16;  // literals between checks (range/payload.cpp)
constexpr uint64_t kLanes = 32;

// Decodes into out (capacity kCap); true when accepted.
using IntoCall = std::function<bool(const Bytes &s, uint8_t *out)>;

// The caller-buffer form of a codec and how to raise its stored length;
// none for the 4x8 codec, which only allocates (tests/alloc measures it).
struct IntoForm {
    IntoCall decode;
    std::function<Bytes(Bytes)> raise;
};

Bytes raise_varint_length(Bytes s) {
    uint32_t old = 0;
    const int k = tessaloom::varint_get_u32(s.data() + 1, s.data() + s.size(), &old);
    uint8_t v[8];
    const int m = tessaloom::varint_put_u32(v, v + sizeof v, kCap);
    s.erase(s.begin() + 1, s.begin() + 1 + k);
    s.insert(s.begin() + 1, v, v + m);
    return s;
}

std::optional<IntoForm> into_form(const std::string &codec, int param) {
    if (codec == "rans16")
        return IntoForm{[](const Bytes &s, uint8_t *out) {
                            uint32_t n = kCap;
                            return rans16_uncompress_into(s.data(), uint32_t(s.size()), out, &n) != nullptr;
                        },
                        raise_varint_length};
    if (codec == "range")
        return IntoForm{[](const Bytes &s, uint8_t *out) {
                            uint32_t n = kCap;
                            return range_uncompress_into(s.data(), uint32_t(s.size()), out, &n) != nullptr;
                        },
                        raise_varint_length};
#ifdef TESSALOOM_HAVE_RANS32
    if (codec == "rans32")
        return IntoForm{[param](const Bytes &s, uint8_t *out) {
                            uint32_t n = kCap;
                            return rans32_uncompress_into(s.data(), uint32_t(s.size()), out, &n, param) != nullptr;
                        },
                        [](Bytes s) {
                            for (int i = 0; i < 4; i++) s[size_t(i)] = uint8_t(kCap >> (8 * i));
                            return s;
                        }};
#endif
    (void)param;
    return std::nullopt;
}

std::vector<Bytes> damaged(const Bytes &s, const std::function<Bytes(Bytes)> &raise) {
    std::vector<Bytes> v;
    const size_t n = s.size();
    for (size_t k = 1; k < n && k <= 64; k++) v.emplace_back(s.begin(), s.begin() + long(k));
    for (size_t i = 1; i <= 32; i++) v.emplace_back(s.begin(), s.begin() + long(n * i / 33));
    for (size_t i = 0; i < 200; i++) {
        Bytes b = s;
        const size_t at = n * i / 200;
        b[at] ^= uint8_t(1u << (i % 8));
        v.push_back(std::move(b));
    }
    const Bytes raised = raise(s);
    v.push_back(raised);
    for (size_t i = 1; i <= 16; i++) v.emplace_back(raised.begin(), raised.begin() + long(raised.size() * i / 17));
    return v;
}

TEST(BoundedWork, RefusalsWriteInProportionToTheirInput) {
    harness::LazyBuffer out(kCap);
    if (out.resident_pages() < 0) GTEST_SKIP() << "written pages cannot be counted on this system";
    const uint64_t page = harness::page_size();
    const uint64_t slack = kStride + (2 * kLanes + 2) * page;
    const std::vector<Bytes> samples = {testsupport::markov_bytes(20000, 31),
                                        testsupport::byte_run_bytes(20000, 32, 40)};
    size_t measured = 0;
    for (const testsupport::Codec &c : testsupport::codecs()) {
        for (const testsupport::CodecRow &row : c.rows) {
            const auto form = into_form(c.name, row.param);
            if (!form) continue;
            for (const Bytes &in : samples) {
                const auto s = row.encode(in);
                ASSERT_TRUE(s) << row.name;
                for (const Bytes &bad : damaged(*s, form->raise)) {
                    out.reset();
                    if (form->decode(bad, out.data())) continue;
                    measured++;
                    const uint64_t written = uint64_t(out.resident_pages()) * page;
                    EXPECT_LE(written, kPerInputByte * bad.size() + slack)
                        << row.name << ": " << bad.size() << "-byte damaged stream";
                }
            }
        }
    }
    EXPECT_GT(measured, 1000u);  // the refusals did happen
}

}  // namespace
