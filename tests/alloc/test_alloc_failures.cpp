// Allocation failures: every public call, with each of its allocations in
// turn made to fail, returns NULL (or nullopt) or its correct result, and
// releases whatever it obtained.  The k-th request fails for k = 0, 1, ...
// until a run makes no more requests than k, so every allocation of every
// path the inputs take is failed once.  Needs the program's own allocator
// (alloc_hooks.h); under a sanitizer's the test says it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "alloc/alloc_hooks.h"
#include "tessaloom/tessaloom.hpp"
#ifdef TESSALOOM_HAVE_RANS32
#include "rans32/rans32.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using namespace allochooks;

// A call under test: its result, nullopt for a refusal.  It must release
// everything it obtained except the result, which it hands back as Bytes
// (the copy is made after the armed window closes, see run_armed).
using Call = std::function<uint8_t *(uint32_t *n)>;

[[maybe_unused]] Bytes sample(size_t n) {
    Bytes d;
    uint32_t x = 7;
    while (d.size() < n) {
        x = x * 1103515245u + 12345u;
        const uint8_t c = uint8_t("AAAACGT  qual:IIII#\n"[(x >> 16) % 20]);
        d.insert(d.end(), 1 + (x >> 8) % 4, c);
    }
    d.resize(n);
    return d;
}

// Decodes a stream outside the armed window (nullopt: refused).
[[maybe_unused]] std::optional<Bytes> tessaloom_decode(uint8_t *(*f)(const uint8_t *, uint32_t, uint32_t *), const Bytes &z) {
    uint32_t m = 0;
    uint8_t *p = f(z.data(), uint32_t(z.size()), &m);
    if (!p) return std::nullopt;
    Bytes b(p, p + m);
    std::free(p);
    return b;
}

struct Case {
    std::string name;
    Call call;
    Bytes want;
    // Encoders: a result is right when it decodes to want (a failed
    // allocation may choose another method, such as storing the data).
    std::function<std::optional<Bytes>(const Bytes &)> decode = nullptr;
};

// Runs the call with request k failing; true while some request failed.
[[maybe_unused]] bool run_armed(const Case &c, long k) {
    g_requests = 0;
    g_fail_at = k;
    g_live = 0;
    g_inject = true;
    uint32_t n = 0;
    uint8_t *r = c.call(&n);
    const long requests = g_requests;
    g_inject = false;
    if (r) {
        const Bytes got(r, r + n);
        if (c.decode) {
            EXPECT_EQ(c.decode(got), c.want) << c.name << ", request " << k << " failing";
        } else {
            EXPECT_EQ(got, c.want) << c.name << ", request " << k << " failing";
        }
        g_inject = true;  // count the release of the result
        std::free(r);
        g_inject = false;
    }
    EXPECT_EQ(g_live, 0) << c.name << ": blocks left over with request " << k << " failing" << (r ? " (success)" : " (refused)");
    return requests > k;
}

// The frame's calls, on one thread (the hooks count this thread's
// requests only): each result copied into memory the call returns.
[[maybe_unused]] uint8_t *frame_compress_call(const Bytes &in, int level, uint32_t *n) {
    const size_t cap = tessaloom_frame_bound(in.size());
    uint8_t *p = static_cast<uint8_t *>(std::malloc(cap));
    if (!p) return nullptr;
    const size_t got = tessaloom_frame_compress(p, cap, in.data(), in.size(), level);
    if (!got) {
        std::free(p);
        return nullptr;
    }
    *n = uint32_t(got);
    return p;
}

[[maybe_unused]] uint8_t *frame_stream_compress_call(const Bytes &in, int level, uint32_t block, uint32_t *n) {
    const size_t cap = tessaloom_frame_bound(in.size()) + in.size();
    uint8_t *p = static_cast<uint8_t *>(std::malloc(cap));
    tessaloom_cstream *cs = p ? tessaloom_cstream_create(level, block, 1) : nullptr;
    tessaloom_inbuf src{in.data(), in.size(), 0};
    tessaloom_outbuf dst{p, cap, 0};
    const bool ok = cs && tessaloom_cstream_compress(cs, &dst, &src, TESSALOOM_END) == 0;
    tessaloom_cstream_free(cs);
    if (!ok) {
        std::free(p);
        return nullptr;
    }
    *n = uint32_t(dst.pos);
    return p;
}

[[maybe_unused]] uint8_t *frame_decompress_call(const Bytes &framed, size_t size, bool streaming, uint32_t *n) {
    uint8_t *p = static_cast<uint8_t *>(std::malloc(size + 1));
    if (!p) return nullptr;
    size_t got = size + 1;
    int r;
    if (streaming) {
        tessaloom_dstream *ds = tessaloom_dstream_create(1, 0, TESSALOOM_DECODE);
        tessaloom_inbuf src{framed.data(), framed.size(), 0};
        tessaloom_outbuf dst{p, got, 0};
        r = ds ? tessaloom_dstream_decompress(ds, &dst, &src, 1) : -1;
        got = dst.pos;
        tessaloom_dstream_free(ds);
    } else {
        r = tessaloom_frame_decompress(p, &got, framed.data(), framed.size());
    }
    if (r != 0) {
        std::free(p);
        return nullptr;
    }
    *n = uint32_t(got);
    return p;
}

// The size query's answer as the 8 bytes of a result (little-endian).
[[maybe_unused]] uint8_t *frame_content_size_call(const Bytes &framed, uint32_t *n) {
    const int64_t size = tessaloom_frame_content_size(framed.data(), framed.size());
    if (size < 0) return nullptr;
    uint8_t *p = static_cast<uint8_t *>(std::malloc(8));
    if (!p) return nullptr;
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(uint64_t(size) >> (8 * i));
    *n = 8;
    return p;
}

[[maybe_unused]] std::optional<Bytes> frame_decode(const Bytes &framed) {
    uint32_t n = 0;
    uint8_t *p = frame_decompress_call(framed, size_t(1) << 20, false, &n);
    if (!p) return std::nullopt;
    Bytes b(p, p + n);
    std::free(p);
    return b;
}

[[maybe_unused]] void frame_cases(std::vector<Case> &v, const Bytes &in) {
    static std::deque<Bytes> frames;
    for (int level : {1, 5, 9}) {
        v.push_back({"tessaloom_frame_compress " + std::to_string(level),
                     [&in, level](uint32_t *n) { return frame_compress_call(in, level, n); }, in, frame_decode});
        v.push_back({"tessaloom_cstream_compress " + std::to_string(level),
                     [&in, level](uint32_t *n) { return frame_stream_compress_call(in, level, 1024, n); }, in,
                     frame_decode});
        uint32_t n = 0;
        uint8_t *p = frame_stream_compress_call(in, level, 1024, &n);
        frames.emplace_back(p, p + n);
        std::free(p);
        const Bytes &f = frames.back();
        for (bool streaming : {false, true})
            v.push_back({std::string(streaming ? "tessaloom_dstream_decompress " : "tessaloom_frame_decompress ") +
                             std::to_string(level),
                         [&f, &in, streaming](uint32_t *n) { return frame_decompress_call(f, in.size(), streaming, n); },
                         in});
        Bytes size(8);
        for (int i = 0; i < 8; ++i) size[i] = uint8_t(uint64_t(in.size()) >> (8 * i));
        v.push_back({"tessaloom_frame_content_size " + std::to_string(level),
                     [&f](uint32_t *n) { return frame_content_size_call(f, n); }, size});
    }
}

[[maybe_unused]] std::vector<Case> cases() {
    static const Bytes in = sample(3000);
    static std::deque<Bytes> streams;  // kept alive (and in place) for the decode calls
    std::vector<Case> v;
    auto own = [](uint8_t *p, uint32_t n) {
        Bytes b(p, p + n);
        std::free(p);
        return b;
    };
    for (int f : {0x00, 0x01, 0x05, 0xC1, 0x09 | TESSALOOM_STRIPES(3), 0x20}) {
        uint32_t n = 0;
        uint8_t *z = rans16_compress(in.data(), uint32_t(in.size()), &n, f);
        streams.push_back(own(z, n));  // n is set once the call returned
        const Bytes &s = streams.back();
        v.push_back({"rans16_compress " + std::to_string(f),
                     [f](uint32_t *n) { return rans16_compress(in.data(), uint32_t(in.size()), n, f); }, in,
                     [](const Bytes &z) { return tessaloom_decode(rans16_uncompress, z); }});
        v.push_back({"rans16_uncompress " + std::to_string(f),
                     [&s](uint32_t *n) { return rans16_uncompress(s.data(), uint32_t(s.size()), n); }, in});
        v.push_back({"rans16_uncompress_max " + std::to_string(f),
                     [&s](uint32_t *n) { return rans16_uncompress_max(s.data(), uint32_t(s.size()), n, 3000); },
                     in});
    }
    for (int f : {0x00, 0x01, 0x41, 0xC1, 0x09 | TESSALOOM_STRIPES(3)}) {
        uint32_t n = 0;
        uint8_t *z = range_compress(in.data(), uint32_t(in.size()), &n, f);
        streams.push_back(own(z, n));  // n is set once the call returned
        const Bytes &s = streams.back();
        v.push_back({"range_compress " + std::to_string(f),
                     [f](uint32_t *n) { return range_compress(in.data(), uint32_t(in.size()), n, f); }, in,
                     [](const Bytes &z) { return tessaloom_decode(range_uncompress, z); }});
        v.push_back({"range_uncompress " + std::to_string(f),
                     [&s](uint32_t *n) { return range_uncompress(s.data(), uint32_t(s.size()), n); }, in});
        v.push_back({"range_uncompress_max " + std::to_string(f),
                     [&s](uint32_t *n) { return range_uncompress_max(s.data(), uint32_t(s.size()), n, 3000); },
                     in});
    }
    for (int order : {0, 1}) {
        uint32_t n = 0;
        uint8_t *z = rans8_compress(in.data(), uint32_t(in.size()), &n, order);
        streams.push_back(own(z, n));  // n is set once the call returned
        const Bytes &s = streams.back();
        v.push_back({"rans8_compress " + std::to_string(order),
                     [order](uint32_t *n) { return rans8_compress(in.data(), uint32_t(in.size()), n, order); }, in,
                     [](const Bytes &z) { return tessaloom_decode(rans8_uncompress, z); }});
        v.push_back({"rans8_uncompress " + std::to_string(order),
                     [&s](uint32_t *n) { return rans8_uncompress(s.data(), uint32_t(s.size()), n); }, in});
        v.push_back({"rans8_uncompress_max " + std::to_string(order),
                     [&s](uint32_t *n) { return rans8_uncompress_max(s.data(), uint32_t(s.size()), n, 3000); }, in});
    }
    frame_cases(v, in);
#ifdef TESSALOOM_HAVE_RANS32
    for (int order : {0, 1}) {
        uint32_t n = 0;
        uint8_t *z = rans32_compress(in.data(), uint32_t(in.size()), &n, order);
        streams.push_back(own(z, n));  // n is set once the call returned
        const Bytes &s = streams.back();
        v.push_back({"rans32_compress " + std::to_string(order),
                     [order](uint32_t *n) { return rans32_compress(in.data(), uint32_t(in.size()), n, order); }, in,
                     [order](const Bytes &z) -> std::optional<Bytes> {
                         uint32_t m = 0;
                         uint8_t *p = rans32_uncompress(z.data(), uint32_t(z.size()), &m, order);
                         if (!p) return std::nullopt;
                         Bytes b(p, p + m);
                         std::free(p);
                         return b;
                     }});
        v.push_back({"rans32_uncompress " + std::to_string(order),
                     [&s, order](uint32_t *n) { return rans32_uncompress(s.data(), uint32_t(s.size()), n, order); },
                     in});
    }
#endif
    return v;
}

TEST(AllocationFailures, EveryCallFailsCleanlyAtEveryAllocation) {
#ifndef TESSALOOM_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocations cannot be made to fail under this allocator";
#else
    for (const Case &c : cases()) {
        long k = 0;
        while (run_armed(c, k) && k < 10000) k++;
        EXPECT_LT(k, 10000) << c.name;
        EXPECT_GT(k, 0) << c.name << " made no allocation to fail";
    }
#endif
}

}  // namespace
