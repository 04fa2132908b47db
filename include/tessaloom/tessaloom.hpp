// Tessaloom for C++ (C++17 or later): a thin header over the C entry points.
//
// Inputs are byte views (tessaloom::ByteView, a Span<const uint8_t>);
// encoders return std::vector<uint8_t>, decoders a tessaloom::Buffer (below),
// and the *_into forms a Span<uint8_t> of the caller's buffer.  Under C++20 Span is std::span itself; under C++17 it
// is a small view of contiguous elements with the same calls (data, size,
// empty, operator[], begin/end, first) made from a pointer and a length, an
// array, or any container with data() and size().  Failure is std::nullopt,
// never an exception (the only exception that can escape is std::bad_alloc
// from a vector the wrapper allocates).  Flags are typed values that convert
// to the C flags word, so they can be mixed with the C constants.
//
// No copies are added to what the C calls make: encoders write straight into
// a vector sized to the codec's bound, which is then shortened.  Decoders
// return the buffer the allocating C call made (tessaloom::Buffer, released
// with free()): that call reads and checks the stream's sections before it
// allocates the stored length, so a few hostile bytes announcing gigabytes
// are refused without the memory, and nothing is zero-filled only to be
// overwritten.
//
// Damage: every decoder returns std::nullopt for a truncated stream and for
// changed coded bytes (see the C headers for exactly what each codec
// detects); bytes the codecs store as they are carry no redundancy.
//
// Thread safety: every call may run concurrently with any other from any
// number of threads, rans16::set_cpu() included.
#ifndef TESSALOOM_TESSALOOM_HPP
#define TESSALOOM_TESSALOOM_HPP

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "tessaloom.hpp needs C++17 or later (e.g. -std=c++17); from C or older C++ include tessaloom.h"
#else  // the rest only from C++17, so that the error above is the only one

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>
#if defined(__has_include)
#if __has_include(<version>)
#include <version>
#endif
#endif
#if defined(__cpp_lib_span)
#include <span>
#endif

#include "tessaloom/tessaloom.h"

namespace tessaloom {

#if defined(__cpp_lib_span)
template <class T>
using Span = std::span<T>;
#else
// A view of n contiguous elements: the part of std::span the calls below
// and their users need.  Span<const T> is made from Span<T> as well.
template <class T>
class Span {
public:
    using element_type = T;
    using value_type = std::remove_cv_t<T>;
    using size_type = size_t;
    using pointer = T *;
    using reference = T &;
    using iterator = T *;

    constexpr Span() noexcept = default;
    constexpr Span(T *p, size_t n) noexcept : p_(p), n_(n) {}
    template <size_t N>
    constexpr Span(T (&a)[N]) noexcept : p_(a), n_(N) {}
    // Any contiguous container of T (or of non-const T for a Span<const T>):
    // std::vector, std::array, Buffer, another Span.
    template <class C, class P = decltype(std::declval<C &>().data()),
              class = std::enable_if_t<std::is_convertible_v<P, T *> &&
                                       std::is_same_v<std::remove_cv_t<std::remove_pointer_t<P>>,
                                                      value_type>>,
              class = decltype(std::declval<C &>().size()),
              class = decltype(std::declval<C &>().begin())>
    constexpr Span(C &&c) noexcept : p_(c.data()), n_(size_t(c.size())) {}

    constexpr T *data() const noexcept { return p_; }
    constexpr size_t size() const noexcept { return n_; }
    constexpr size_t size_bytes() const noexcept { return n_ * sizeof(T); }
    constexpr bool empty() const noexcept { return n_ == 0; }
    constexpr T &operator[](size_t i) const noexcept { return p_[i]; }
    constexpr T *begin() const noexcept { return p_; }
    constexpr T *end() const noexcept { return p_ + n_; }
    constexpr Span first(size_t count) const noexcept { return {p_, count}; }
    constexpr Span last(size_t count) const noexcept { return {p_ + n_ - count, count}; }
    constexpr Span subspan(size_t offset) const noexcept { return {p_ + offset, n_ - offset}; }
    constexpr Span subspan(size_t offset, size_t count) const noexcept {
        return {p_ + offset, count};
    }

private:
    T *p_ = nullptr;
    size_t n_ = 0;
};
#endif

using Bytes = std::vector<uint8_t>;
using ByteView = Span<const uint8_t>;

namespace detail {

// Flags word with the operators of a bit set.  Each codec has its own type
// (Derived), keeping the 4x16 and the arithmetic codec's flags apart at
// compile time: their bit 0x04 differs.
template <class Derived>
struct FlagWord {
    int value = 0;
    constexpr FlagWord() = default;
    constexpr explicit FlagWord(int v) : value(v) {}
    constexpr operator int() const { return value; }
    friend constexpr Derived operator|(Derived a, Derived b) { return Derived(a.value | b.value); }
    constexpr Derived &operator|=(Derived b) {
        value |= b.value;
        return static_cast<Derived &>(*this);
    }
    constexpr bool has(Derived b) const { return (value & b.value) == b.value; }
};

inline bool fits_u32(size_t n) { return n <= std::numeric_limits<uint32_t>::max(); }

using EncodeInto = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *, int);
using DecodeInto = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);

inline std::optional<Span<uint8_t>> encode_into(EncodeInto f, ByteView in,
                                                     Span<uint8_t> out, int flags) {
    if (!fits_u32(in.size())) return std::nullopt;
    uint32_t size = uint32_t(std::min<size_t>(out.size(), std::numeric_limits<uint32_t>::max()));
    if (!f(in.data(), uint32_t(in.size()), out.data(), &size, flags)) return std::nullopt;
    return out.first(size);
}

inline std::optional<Bytes> encode(EncodeInto f, ByteView in, size_t bound, int flags) {
    Bytes out(bound);
    auto used = encode_into(f, in, out, flags);
    if (!used) return std::nullopt;
    out.resize(used->size());
    return out;
}

inline std::optional<Span<uint8_t>> decode_into(DecodeInto f, ByteView in,
                                                     Span<uint8_t> out) {
    if (!fits_u32(in.size()) || !fits_u32(out.size())) return std::nullopt;
    uint32_t size = uint32_t(out.size());
    if (!f(in.data(), uint32_t(in.size()), out.data(), &size)) return std::nullopt;
    return out.first(size);
}

using DecodeAlloc = uint8_t *(*)(const uint8_t *, uint32_t, uint32_t *);

}  // namespace detail

// A buffer allocated by a C call, released with free().  Compares equal to
// any byte range with the same contents.
class Buffer {
public:
    Buffer(uint8_t *p, size_t n) : p_(p), n_(n) {}
    uint8_t *data() { return p_.get(); }
    const uint8_t *data() const { return p_.get(); }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    uint8_t *begin() { return p_.get(); }
    uint8_t *end() { return p_.get() + n_; }
    const uint8_t *begin() const { return p_.get(); }
    const uint8_t *end() const { return p_.get() + n_; }
    Span<const uint8_t> span() const { return {p_.get(), n_}; }
    operator Span<const uint8_t>() const { return span(); }
    Bytes to_vector() const { return Bytes(begin(), end()); }
    friend bool operator==(const Buffer &a, Span<const uint8_t> b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const Buffer &a, const Bytes &b) {
        return a == Span<const uint8_t>(b);
    }

private:
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> p_;
    size_t n_;
};

namespace detail {

// Decodes a stream that stores its length through the allocating C call.
inline std::optional<Buffer> decode(DecodeAlloc f, ByteView in) {
    if (in.empty() || !fits_u32(in.size())) return std::nullopt;
    uint32_t size = 0;
    uint8_t *p = f(in.data(), uint32_t(in.size()), &size);
    if (!p) return std::nullopt;
    return Buffer(p, size);
}

// The stored length through the C call (-1: none readable).
using DecodedSize = int64_t (*)(const uint8_t *, uint32_t);
inline std::optional<size_t> decoded_size(DecodedSize f, ByteView in) {
    if (!fits_u32(in.size())) return std::nullopt;
    const int64_t n = f(in.data(), uint32_t(in.size()));
    if (n < 0) return std::nullopt;
    return size_t(n);
}

// decode() for a stream whose stored length is at most max_size.
inline std::optional<Buffer> decode_max(DecodedSize size_of, DecodeAlloc f, ByteView in,
                                        size_t max_size) {
    const auto n = decoded_size(size_of, in);
    if (!n || *n > max_size) return std::nullopt;
    return decode(f, in);
}

// Decodes a FLAG_NOSIZE stream of the caller's length into a malloc'd
// buffer of that length, left uninitialised for the decoder to fill.
inline std::optional<Buffer> decode_sized(DecodeInto f, ByteView in, size_t length) {
    if (!fits_u32(length) || !fits_u32(in.size())) return std::nullopt;
    Buffer out(static_cast<uint8_t *>(std::malloc(length ? length : 1)), length);
    if (!out.data()) return std::nullopt;
    uint32_t size = uint32_t(length);
    if (!f(in.data(), uint32_t(in.size()), out.data(), &size) || size != length)
        return std::nullopt;
    return out;
}

}  // namespace detail

// ------------------------------------------------------------ 4x16 rANS

struct Rans16Flags : detail::FlagWord<Rans16Flags> {
    using FlagWord::FlagWord;
    static const Rans16Flags order0, order1, wide32, stripe, nosize, cat, rle, pack,
        stripe_o1_only, auto_wide32;
    // Striped mode with n columns (1 to 255).
    static constexpr Rans16Flags stripes(int n) { return Rans16Flags(FLAG_STRIPE | (n & 0xFF) << 8); }
};
inline constexpr Rans16Flags Rans16Flags::order0{0};
inline constexpr Rans16Flags Rans16Flags::order1{1};
inline constexpr Rans16Flags Rans16Flags::wide32{FLAG_WIDE32};
inline constexpr Rans16Flags Rans16Flags::stripe{FLAG_STRIPE};
inline constexpr Rans16Flags Rans16Flags::nosize{FLAG_NOSIZE};
inline constexpr Rans16Flags Rans16Flags::cat{FLAG_CAT};
inline constexpr Rans16Flags Rans16Flags::rle{FLAG_RLE};
inline constexpr Rans16Flags Rans16Flags::pack{FLAG_PACK};
inline constexpr Rans16Flags Rans16Flags::stripe_o1_only{FLAG_STRIPE_O1_ONLY};
inline constexpr Rans16Flags Rans16Flags::auto_wide32{FLAG_AUTO_WIDE32};

namespace rans16 {

inline size_t compress_bound(size_t n, Rans16Flags flags = {}) {
    return detail::fits_u32(n) ? rans16_compress_bound(uint32_t(n), flags) : 0;
}

// Encodes into out, which should hold compress_bound(in.size(), flags) bytes;
// returns the used part of out.
inline std::optional<Span<uint8_t>> compress_into(ByteView in, Span<uint8_t> out,
                                                       Rans16Flags flags = {}) {
    return detail::encode_into(rans16_compress_into, in, out, flags);
}

inline std::optional<Bytes> compress(ByteView in, Rans16Flags flags = {}) {
    if (!detail::fits_u32(in.size())) return std::nullopt;
    return detail::encode(rans16_compress_into, in, compress_bound(in.size(), flags), flags);
}

// Decodes into out (at least the stored length; exactly the decoded length
// for a FLAG_NOSIZE stream).
inline std::optional<Span<uint8_t>> uncompress_into(ByteView in, Span<uint8_t> out) {
    return detail::decode_into(rans16_uncompress_into, in, out);
}

// Decodes a stream that stores its length.
inline std::optional<Buffer> uncompress(ByteView in) { return detail::decode(rans16_uncompress, in); }

// The length a stream stores, read without decoding (nullopt: none).
inline std::optional<size_t> decoded_size(ByteView in) {
    return detail::decoded_size(rans16_decoded_size, in);
}

// uncompress() refusing, before allocating, a stored length above max_size.
inline std::optional<Buffer> uncompress_max(ByteView in, size_t max_size) {
    return detail::decode_max(rans16_decoded_size, rans16_uncompress, in, max_size);
}

// Decodes a FLAG_NOSIZE stream whose decoded length the caller kept.
inline std::optional<Buffer> uncompress(ByteView in, size_t size) {
    return detail::decode_sized(rans16_uncompress_into, in, size);
}

// Restricts the vector kernel families (CPU_* bits) for the whole process;
// safe while other threads are decoding or encoding.
inline void set_cpu(int mask) { rans16_set_cpu(mask); }

}  // namespace rans16

// ------------------------------------------------------------ adaptive arithmetic

struct RangeFlags : detail::FlagWord<RangeFlags> {
    using FlagWord::FlagWord;
    static const RangeFlags order0, order1, stripe, nosize, cat, rle, pack;
    // Striped mode with n columns (1 to 255).
    static constexpr RangeFlags stripes(int n) { return RangeFlags(FLAG_STRIPE | (n & 0xFF) << 8); }
};
inline constexpr RangeFlags RangeFlags::order0{0};
inline constexpr RangeFlags RangeFlags::order1{1};
inline constexpr RangeFlags RangeFlags::stripe{FLAG_STRIPE};
inline constexpr RangeFlags RangeFlags::nosize{FLAG_NOSIZE};
inline constexpr RangeFlags RangeFlags::cat{FLAG_CAT};
inline constexpr RangeFlags RangeFlags::rle{FLAG_RLE};
inline constexpr RangeFlags RangeFlags::pack{FLAG_PACK};

namespace range {

inline size_t compress_bound(size_t n, RangeFlags flags = {}) {
    if (!detail::fits_u32(n)) return 0;
    int64_t b = range_compress_bound(uint32_t(n), flags);
    return b < 0 ? 0 : size_t(b);
}

inline std::optional<Span<uint8_t>> compress_into(ByteView in, Span<uint8_t> out,
                                                       RangeFlags flags = {}) {
    return detail::encode_into(range_compress_into, in, out, flags);
}

inline std::optional<Bytes> compress(ByteView in, RangeFlags flags = {}) {
    size_t bound = compress_bound(in.size(), flags);
    if (!bound || !detail::fits_u32(bound)) return std::nullopt;
    return detail::encode(range_compress_into, in, bound, flags);
}

inline std::optional<Span<uint8_t>> uncompress_into(ByteView in, Span<uint8_t> out) {
    return detail::decode_into(range_uncompress_into, in, out);
}

inline std::optional<Buffer> uncompress(ByteView in) { return detail::decode(range_uncompress, in); }

inline std::optional<size_t> decoded_size(ByteView in) {
    return detail::decoded_size(range_decoded_size, in);
}

inline std::optional<Buffer> uncompress_max(ByteView in, size_t max_size) {
    return detail::decode_max(range_decoded_size, range_uncompress, in, max_size);
}

inline std::optional<Buffer> uncompress(ByteView in, size_t size) {
    return detail::decode_sized(range_uncompress_into, in, size);
}

}  // namespace range

// ------------------------------------------------------------ 4x8 rANS

namespace rans8 {

// order 0 or 1 (any non-zero value selects order 1).
inline std::optional<Buffer> compress(ByteView in, int order = 0) {
    if (!detail::fits_u32(in.size())) return std::nullopt;
    uint32_t size = 0;
    uint8_t *p = rans8_compress(in.data(), uint32_t(in.size()), &size, order);
    if (!p) return std::nullopt;
    return Buffer(p, size);
}

inline std::optional<Buffer> uncompress(ByteView in) { return detail::decode(rans8_uncompress, in); }

inline std::optional<size_t> decoded_size(ByteView in) {
    return detail::decoded_size(rans8_decoded_size, in);
}

inline std::optional<Buffer> uncompress_max(ByteView in, size_t max_size) {
    return detail::decode_max(rans8_decoded_size, rans8_uncompress, in, max_size);
}

}  // namespace rans8

}  // namespace tessaloom

#endif  // C++17 or later

#endif
