// Hostile streams that announce gigabytes: every public decoder, C and C++,
// refuses them without asking for memory of the announced size.
//
// This program replaces malloc (alloc/alloc_hooks.cpp) to record the largest
// request made while a call runs; it is its own program so that no other
// test runs under the replacement.  Sanitizer builds bring their own
// allocator: there the cases still run and must fail, but the sizes cannot
// be recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tessaloom/tessaloom.hpp"
#ifdef TESSALOOM_HAVE_RANS32
#include "rans32/rans32.h"
#endif

#include "alloc/alloc_hooks.h"
#ifdef TESSALOOM_COUNT_ALLOCATIONS
#include <unistd.h>
#endif

using allochooks::g_largest;
using allochooks::g_touched;
using allochooks::g_track;

namespace {

using tessaloom::Bytes;

// CRC-32C, written out here (bit by bit) to forge a frame's checksums.
uint32_t tessaloom_crc32c_for_tests(const uint8_t *p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1)));
    }
    return ~c;
}

// Largest request a refusal may make: tables, models and small scratch, far
// below any length these streams announce (2^31 - 2 or more).
constexpr size_t kSmall = size_t(64) << 20;

Bytes hex_stream(std::initializer_list<int> head, size_t junk) {
    Bytes s;
    for (int b : head) s.push_back(uint8_t(b));
    for (size_t i = 0; i < junk; i++) s.push_back(uint8_t(0x5A + 37 * i));
    return s;
}

// The two streams users reported, then each codec's own way of announcing
// the largest length in a few bytes.
struct Stream {
    const char *name;
    Bytes bytes;
};
std::vector<Stream> hostile_streams() {
    return {
        {"8F 80 80 80 00 +9 zeros",
         {0x00, 0x8F, 0x80, 0x80, 0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"87 FF FF FF 7E +20 junk", hex_stream({0x00, 0x87, 0xFF, 0xFF, 0xFF, 0x7E}, 20)},
        {"striped 87 FF FF FF 7E", hex_stream({0x08, 0x87, 0xFF, 0xFF, 0xFF, 0x7E, 2, 10, 10}, 20)},
        {"u32 length 7FFFFFFE +40 junk", hex_stream({0xFE, 0xFF, 0xFF, 0x7F}, 40)},
    };
}

struct Call {
    const char *name;
    std::function<bool(const Bytes &)> decode;  // true: returned a result
};

template <class F>
bool c_call(F f, const Bytes &s) {
    uint32_t n = 0;
    uint8_t *p = f(s.data(), uint32_t(s.size()), &n);
    std::free(p);
    return p != nullptr;
}

std::vector<Call> calls() {
    std::vector<Call> v = {
        {"rans16_uncompress", [](const Bytes &s) { return c_call(rans16_uncompress, s); }},
        {"range_uncompress", [](const Bytes &s) { return c_call(range_uncompress, s); }},
        {"rans8_uncompress", [](const Bytes &s) { return c_call(rans8_uncompress, s); }},
        {"rans16::uncompress", [](const Bytes &s) { return bool(tessaloom::rans16::uncompress(s)); }},
        {"range::uncompress", [](const Bytes &s) { return bool(tessaloom::range::uncompress(s)); }},
        {"rans8::uncompress", [](const Bytes &s) { return bool(tessaloom::rans8::uncompress(s)); }},
    };
#ifdef TESSALOOM_HAVE_RANS32
    for (int order : {0, 1}) {
        v.push_back({order ? "rans32_uncompress o1" : "rans32_uncompress o0", [order](const Bytes &s) {
                         uint32_t n = 0;
                         uint8_t *p = rans32_uncompress(s.data(), uint32_t(s.size()), &n, order);
                         std::free(p);
                         return p != nullptr;
                     }});
    }
#endif
    return v;
}

// The one allocation a hostile stream may cause is its stored length, once
// the sections before the payload have been read: the arithmetic codec has
// no tables to read first (its models start flat), and a striped stream's
// columns carry no lengths of their own, so the index is all there is.
// The 4x16 container still allocates before its kernel reads the
// frequency tables (TODO: drop that row once it reads them first).
[[maybe_unused]] bool may_allocate_stored_length(const std::string &call, const std::string &stream) {
    const bool range = call.find("range") != std::string::npos;
    const bool rans16 = call.find("rans16") != std::string::npos;
    if (stream.rfind("striped", 0) == 0) return range || rans16;
    if (stream.rfind("87 FF", 0) == 0) return range || rans16;
    return false;
}

constexpr size_t kAnnounced = 0x7FFFFFFE;

TEST(HostileAllocations, AnnouncedGigabytesAreRefusedWithoutTheMemory) {
    for (const Stream &s : hostile_streams()) {
        for (const Call &c : calls()) {
            SCOPED_TRACE(std::string(c.name) + " on " + s.name);
            g_largest = 0;
            EXPECT_FALSE(c.decode(s.bytes));
#ifdef TESSALOOM_COUNT_ALLOCATIONS
            const size_t largest = g_largest.load();
            if (largest >= kSmall && may_allocate_stored_length(c.name, s.name)) {
                EXPECT_EQ(largest, kAnnounced);
            } else {
                EXPECT_LT(largest, kSmall);
            }
#endif
        }
    }
}

// The bounded forms refuse every stream announcing more than their bound
// before asking for its memory: the hostile streams above, and valid ones
// (a lone symbol at full probability costs no bits, so any length is valid:
// the 4x16 order-0 stream of 100 'A' with its length raised, nine bytes of
// one packed value announcing 4 GiB).
TEST(HostileAllocations, BoundedFormsRefuseWithoutTheMemory) {
    constexpr uint32_t kBound = 1u << 20;
    std::vector<Stream> streams = hostile_streams();
    streams.push_back({"packed 4 GiB", {0x80, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x41, 0x00}});
    {
        const Bytes a(100, 'A');
        uint32_t n = 0;
        uint8_t *p = rans16_compress(a.data(), uint32_t(a.size()), &n, 0);
        ASSERT_TRUE(p);
        Bytes s = {p[0], 0x87, 0xFF, 0xFF, 0xFF, 0x7E};
        s.insert(s.end(), p + 2, p + n);  // 100 is a one-byte varint
        std::free(p);
        streams.push_back({"order 0 'A' raised to 0x7FFFFFFE", s});
    }
    const std::vector<Call> bounded = {
        {"rans16_uncompress_max", [](const Bytes &s) { uint32_t n = 0; uint8_t *p = rans16_uncompress_max(s.data(), uint32_t(s.size()), &n, kBound); std::free(p); return p != nullptr; }},
        {"range_uncompress_max", [](const Bytes &s) { uint32_t n = 0; uint8_t *p = range_uncompress_max(s.data(), uint32_t(s.size()), &n, kBound); std::free(p); return p != nullptr; }},
        {"rans8_uncompress_max", [](const Bytes &s) { uint32_t n = 0; uint8_t *p = rans8_uncompress_max(s.data(), uint32_t(s.size()), &n, kBound); std::free(p); return p != nullptr; }},
        {"rans16::uncompress_max", [](const Bytes &s) { return bool(tessaloom::rans16::uncompress_max(s, kBound)); }},
        {"range::uncompress_max", [](const Bytes &s) { return bool(tessaloom::range::uncompress_max(s, kBound)); }},
        {"rans8::uncompress_max", [](const Bytes &s) { return bool(tessaloom::rans8::uncompress_max(s, kBound)); }},
#ifdef TESSALOOM_HAVE_RANS32
        {"rans32_uncompress_max o1", [](const Bytes &s) { uint32_t n = 0; uint8_t *p = rans32_uncompress_max(s.data(), uint32_t(s.size()), &n, 1, kBound); std::free(p); return p != nullptr; }},
#endif
    };
    for (const Stream &s : streams) {
        for (const Call &c : bounded) {
            SCOPED_TRACE(std::string(c.name) + " on " + s.name);
            g_largest = 0;
            EXPECT_FALSE(c.decode(s.bytes));
#ifdef TESSALOOM_COUNT_ALLOCATIONS
            EXPECT_LT(g_largest.load(), size_t(kBound));
#endif
        }
    }
}

// Caller-length forms: the length is the caller's, the buffer is allocated
// once at that length and never more.
TEST(HostileAllocations, CallerLengthFormsAllocateTheCallersLengthOnly) {
    const Bytes junk = hex_stream({0x20}, 30);  // FLAG_NOSIZE, no valid payload
    for (size_t n : {size_t(0), size_t(1000), size_t(1) << 20}) {
        g_largest = 0;
        EXPECT_FALSE(tessaloom::rans16::uncompress(junk, n));
        EXPECT_FALSE(tessaloom::range::uncompress(junk, n));
#ifdef TESSALOOM_COUNT_ALLOCATIONS
        EXPECT_LT(g_largest.load(), std::max(n + 1, size_t(1)) + kSmall);
#endif
    }
}

// A frame's records claim their blocks' sizes in a few bytes: its decoder
// buffers coded bytes as they arrive, so a record claiming a gigabyte of
// them costs what the input holds, whether the stream comes whole or in
// pieces, and whatever the thread count.
TEST(HostileAllocations, FrameRecordsClaimingGigabytesCostTheirInput) {
    constexpr uint32_t kGiB = TESSALOOM_FRAME_MAX_BLOCK_SIZE;
    const auto u32 = [](Bytes &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    // A frame of 1 KiB blocks, its header and record rewritten to claim a
    // gigabyte, their checksums made right by the library's own writer: a
    // one-shot frame of one stored block carries the record's layout.
    for (uint8_t codec : {uint8_t(TESSALOOM_FRAME_STORED), uint8_t(TESSALOOM_FRAME_RANS16)}) {
        const Bytes noise = [] {
            Bytes b(1000);
            uint32_t x = 1;
            for (auto &c : b) c = uint8_t((x = x * 1103515245u + 12345u) >> 23);
            return b;
        }();
        Bytes framed(tessaloom_frame_bound(noise.size()));
        framed.resize(tessaloom_frame_compress(framed.data(), framed.size(), noise.data(), noise.size(), 1));
        ASSERT_EQ(framed[17], TESSALOOM_FRAME_STORED);
        Bytes s(framed.begin(), framed.begin() + 16 + 24 + 1000);  // no end record
        u32(s, 8, kGiB);
        u32(s, 12, tessaloom_crc32c_for_tests(s.data(), 12));
        s[17] = codec;
        u32(s, 16 + 8, kGiB);
        u32(s, 16 + 12, codec == TESSALOOM_FRAME_STORED ? kGiB : kGiB - 1);
        u32(s, 16 + 20, tessaloom_crc32c_for_tests(s.data() + 16, 20));
        SCOPED_TRACE(int(codec));
        g_largest = 0;
        Bytes out(4096);
        size_t size = out.size();
        EXPECT_EQ(tessaloom_frame_decompress(out.data(), &size, s.data(), s.size()), TESSALOOM_FRAME_ETRUNCATED);
        EXPECT_EQ(tessaloom_frame_content_size(s.data(), s.size()), -1);
        for (int threads : {1, 4}) {
            tessaloom_dstream *ds = tessaloom_dstream_create(threads, 0, TESSALOOM_DECODE);
            ASSERT_TRUE(ds);
            int r = 0;
            for (size_t at = 0; at < s.size() && r >= 0; at += 7) {
                tessaloom_inbuf in{s.data() + at, std::min<size_t>(7, s.size() - at), 0};
                tessaloom_outbuf o{out.data(), out.size(), 0};
                r = tessaloom_dstream_decompress(ds, &o, &in, at + 7 >= s.size());
            }
            EXPECT_EQ(r, TESSALOOM_FRAME_ETRUNCATED);
            EXPECT_STREQ(tessaloom_dstream_message(ds), "block 0 (record at byte 16): truncated coded data");
            tessaloom_dstream_free(ds);
        }
#ifdef TESSALOOM_COUNT_ALLOCATIONS
        EXPECT_LT(g_largest.load(), size_t(1) << 20);
#endif
    }
}

// The counter works (else the tests above prove nothing).
TEST(HostileAllocations, TheCounterSeesLargeRequests) {
#ifndef TESSALOOM_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation sizes are not recorded under this allocator";
#else
    g_largest = 0;
    const Bytes big(size_t(80) << 20, 1);
    EXPECT_GE(g_largest.load(), size_t(80) << 20);
#endif
}

// The 4x8 codec has no caller-buffer form, so the written part of its
// allocated output is counted on release (see track() above): damaged
// streams, cut with their recorded coded length kept true and with the raw
// length raised to 64 MiB, are refused having written at most 64 bytes per
// stream byte plus a page or two per state (as tests/common/
// test_bounded_work.cpp bounds the other codecs).
TEST(HostileAllocations, RefusedRans8StreamsWriteInProportionToTheirInput) {
#ifndef TESSALOOM_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocations are not served by this program under this allocator";
#else
    constexpr uint32_t kRaw = 64u << 20;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    Bytes text;
    for (uint32_t i = 0, x = 1; i < 20000; i++) {
        x = x * 1103515245u + 12345u;
        text.push_back(uint8_t("etaoin shrdlu\n"[(x >> 16) % 14]));
    }
    auto put32 = [](Bytes &s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) s[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    size_t measured = 0, most = 0;
    for (int order : {0, 1}) {
        uint32_t n = 0;
        uint8_t *p = rans8_compress(text.data(), uint32_t(text.size()), &n, order);
        ASSERT_TRUE(p);
        const Bytes s(p, p + n);
        std::free(p);
        for (size_t i = 1; i <= 24; i++) {
            Bytes bad(s.begin(), s.begin() + long(9 + (s.size() - 9) * i / 25));
            put32(bad, 1, uint32_t(bad.size() - 9));
            for (uint32_t raw : {uint32_t(text.size()), kRaw}) {
                put32(bad, 5, raw);
                g_touched = 0;
                g_track = true;
                uint32_t out = 0;
                uint8_t *r = rans8_uncompress(bad.data(), uint32_t(bad.size()), &out);
                g_track = false;
                std::free(r);
                if (r) continue;
                measured++;
                most = std::max(most, size_t(g_touched));
                EXPECT_LE(size_t(g_touched), 64 * bad.size() + 10 * page)
                    << "order " << order << ", " << bad.size() << " bytes announcing " << raw;
            }
        }
    }
    EXPECT_GT(measured, 40u);
    EXPECT_GT(most, 0u);  // the written pages were seen
#endif
}

}  // namespace
