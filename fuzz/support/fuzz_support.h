// Shared pieces of the fuzz targets: carving parameters from the fuzz input,
// exact-size buffers whose end faults, and a hard check that aborts.  The
// guard pages and the processor check (harness::cpu_has, asked of the
// processor, not of the library) are the harness/ pieces the tests and
// benchmarks use too.
//
// A target is one function, LLVMFuzzerTestOneInput, linked either with
// libFuzzer (clang, -fsanitize=fuzzer) or with replay_main.cpp, which runs it
// over files.  Every failed property aborts, so both drivers report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "harness/guarded.h"
#include "harness/isa.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALOOM_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TESSALOOM_FUZZ_ASAN)
#define TESSALOOM_FUZZ_ASAN 1
#endif

// Aborts with the failed condition and a short reason.
#define FUZZ_CHECK(cond, why)                                                            \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "fuzz check failed: %s (%s) at %s:%d\n", #cond, why,    \
                         __FILE__, __LINE__);                                            \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

namespace fuzzsupport {

// Largest decoded length a decode target lets a decoder allocate on its own.
// Longer declared lengths are legal, but decoding megabytes from a few fuzz
// bytes only slows the search; they are exercised through the capacity
// checks of the _into forms instead, which must refuse them before any work.
constexpr uint32_t kMaxDecoded = 1u << 17;

// Reads parameters from the front of the fuzz input; past the end it yields
// zeros, so every input is usable.
class Carver {
public:
    Carver(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }
    void skip(size_t k) { p_ += k < rest_size() ? k : rest_size(); }
    const uint8_t *rest() const { return p_; }
    size_t rest_size() const { return size_t(end_ - p_); }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// An owned buffer of exactly n bytes.  Under AddressSanitizer it is a plain
// heap block (reads or writes on either side are reported); otherwise its
// last byte sits against an inaccessible page, so an overrun faults at once.
class ExactBuffer {
public:
    explicit ExactBuffer(size_t n) : size_(n) {
#ifdef TESSALOOM_FUZZ_ASAN
        heap_ = static_cast<uint8_t *>(std::malloc(n ? n : 1));
        if (!heap_) std::abort();
        data_ = heap_;
#else
        guard_ = std::make_unique<harness::GuardedBuffer>(n);
        data_ = guard_->data();
#endif
    }
    ExactBuffer(const uint8_t *bytes, size_t n) : ExactBuffer(n) {
        if (n) std::memcpy(data_, bytes, n);
    }
    ~ExactBuffer() { std::free(heap_); }
    ExactBuffer(const ExactBuffer &) = delete;
    ExactBuffer &operator=(const ExactBuffer &) = delete;

    uint8_t *data() { return data_; }
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    uint8_t *data_ = nullptr;
    uint8_t *heap_ = nullptr;
    std::unique_ptr<harness::GuardedBuffer> guard_;
};

// A malloc'd result owned until scope end (codec outputs are released with
// free()).
struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using Owned = std::unique_ptr<uint8_t, FreeDeleter>;

inline bool same_bytes(const uint8_t *a, size_t an, const uint8_t *b, size_t bn) {
    return an == bn && (an == 0 || std::memcmp(a, b, an) == 0);
}

// Tiles `n` bytes of data into a buffer of `want` bytes (want >= n > 0), so
// that a short fuzz input can stand for a long, structured one.
inline std::unique_ptr<uint8_t[]> tile(const uint8_t *data, size_t n, size_t want) {
    std::unique_ptr<uint8_t[]> t(new uint8_t[want ? want : 1]);
    for (size_t i = 0; i < want; i += n) std::memcpy(t.get() + i, data, want - i < n ? want - i : n);
    return t;
}

// The data of a round-trip target: the rest of the fuzz input as it is, or,
// when the tiling byte is 0xF0 or more and there is some, that rest tiled out
// to tiled_size(tiling) bytes.
class TiledData {
public:
    template <class TiledSize>
    TiledData(const Carver &c, int tiling, TiledSize tiled_size) : data_(c.rest()), size_(c.rest_size()) {
        if (tiling >= 0xF0 && size_ > 0) {
            const size_t want = tiled_size(tiling);
            tiled_ = tile(data_, size_, want);
            data_ = tiled_.get();
            size_ = want;
        }
    }
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t *data_;
    size_t size_;
    std::unique_ptr<uint8_t[]> tiled_;
};

}  // namespace fuzzsupport
