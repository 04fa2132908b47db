// Entry points of the early 32-way codec: output buffers, tables, and the
// choice between the scalar and AVX2 kernels.
#include "rans32/rans32.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "rans32/rans32_kernels.h"
#include "rans32/rans32_model.h"


namespace rans32 {
namespace {

// The bound: rans32_compress_bound(n, order) = floor(1.05 n + 128) + overhead,
// evaluated as one fused multiply-add n * 1.05 + 128 in double precision,
// truncated, then the overhead added in 64 bits.  The first term is the
// allowance for the words of n symbols; the overhead covers the rest:
//   order 0: 1031 = 4 (raw length) + 770 (the largest order-0 table,
//            table8_write) + 128 (lane states) + 129 to spare;
//   order 1: 198407 = 1031 + 256 * 771, 771 bytes more for each of the 256
//            contexts a table may list, each with an entry and a table.
// Callers size buffers with the bound, so no byte of it may change.  It is
// not a worst case for order 1 (an input that costs nearly 9 bits a byte
// passes it from about 24 MB on); the encoders check their room instead.
constexpr uint32_t O0_OVERHEAD = 1031;
constexpr uint32_t O1_OVERHEAD = O0_OVERHEAD + 256 * 771;
static_assert(O1_OVERHEAD == 198407);

// The output buffer of an encoder call: the caller's, when its capacity
// reaches the bound, or a new one of the bound.
struct Output {
    uint8_t *buf = nullptr;
    uint32_t bound = 0;
    bool owned = false;

    // Also refuses a missing size or a missing input of non-zero length.
    bool open(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t *out_size, int order) {
        if (!out_size || (in_size && !in)) return false;
        bound = rans32_compress_bound(in_size, order);
        if (!bound) return false;
        if (out) {
            if (*out_size < bound) return false;
            buf = out;
            return true;
        }
        buf = static_cast<uint8_t *>(std::malloc(bound));
        if (!buf) return false;
        owned = true;
        *out_size = bound;
        return true;
    }
    uint8_t *fail() {
        if (owned) std::free(buf);
        return nullptr;
    }
};

// Completes an encoder call from the kernel's result `low`: null (no room)
// fails the call; otherwise the flushed states and words (from `low` to the
// buffer's end) move down behind the table, n goes in front, and the result
// is the stream.
uint8_t *finish(Output &o, uint8_t *table_end, const uint8_t *low, uint32_t n, uint32_t *out_size) {
    if (!low) return o.fail();
    const size_t coded = size_t(o.buf + o.bound - low);
    std::memmove(table_end, low, coded);
    put_u32(o.buf, n);
    *out_size = uint32_t(size_t(table_end - o.buf) + coded);
    return o.buf;
}

// The raw-length buffer of a decoder call.
struct RawOutput {
    uint8_t *buf = nullptr;
    bool owned = false;

    bool open(uint32_t n, uint8_t *out, const uint32_t *out_size) {
        if (out) {
            if (*out_size < n) return false;
            buf = out;
            return true;
        }
        buf = static_cast<uint8_t *>(std::malloc(n ? n : 1));
        owned = buf != nullptr;
        return owned;
    }
    uint8_t *fail() {
        if (owned) std::free(buf);
        return nullptr;
    }
};

// Whether a decoder call's arguments can hold a stream: its raw length at
// least.
bool decodable(const uint8_t *in, uint32_t in_size, const uint32_t *out_size) {
    return in && out_size && in_size >= 4;
}

// Where the table of a stream may lie: every table byte below in_size - 128,
// so that the lane states fit behind it.
const uint8_t *table_limit(const uint8_t *in, uint32_t in_size) {
    return in_size >= 4 + STATE_BYTES ? in + in_size - STATE_BYTES : in + 4;
}

// The rest of a decoder call once the table is read (p: its end, null when
// it was refused): the raw output, then the kernel over the states and words
// up to the input's end.
template <class Slots>
uint8_t *decode_words(bool (*kernel)(const uint8_t *, const uint8_t *, Slots, uint8_t *, uint32_t),
                      const uint8_t *in, uint32_t in_size, const uint8_t *p,
                      std::type_identity_t<Slots> slots,
                      uint8_t *out, uint32_t *out_size) {
    const uint32_t n = get_u32(in);
    RawOutput o;
    if (!p || !o.open(n, out, out_size)) return nullptr;
    if (!kernel(p, in + in_size, slots, o.buf, n)) return o.fail();
    *out_size = n;
    return o.buf;
}

}  // namespace

}  // namespace rans32

using namespace rans32;

extern "C" uint32_t rans32_compress_bound(uint32_t size, int order) {
    const double b = std::floor(std::fma(double(size), 1.05, 128.0));
    const uint64_t bound = uint64_t(b) + (order ? O1_OVERHEAD : O0_OVERHEAD);
    return bound > 0xFFFFFFFFu ? 0 : uint32_t(bound);
}

extern "C" uint8_t *rans32_compress_o0(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                       uint32_t *out_size) {
    Output o;
    if (!o.open(in, in_size, out, out_size, 0)) return nullptr;
    SymbolCoder coders[256];
    uint8_t *table_end = build_o0(in, in_size, o.buf + 4, coders);
    uint8_t *low = encoder_kernels().enc_o0(in, in_size, coders, table_end, o.buf + o.bound);
    return finish(o, table_end, low, in_size, out_size);
}

extern "C" uint8_t *rans32_compress_o1(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                       uint32_t *out_size) {
    Output o;
    if (!o.open(in, in_size, out, out_size, 1)) return nullptr;
    struct Work {
        uint32_t F[256][256];
        SymbolCoder coders[256][256];
    };
    Work *w = static_cast<Work *>(std::calloc(1, sizeof(Work)));
    if (!w) return o.fail();
    uint8_t *table_end = build_o1(in, in_size, o.buf + 4, w->F, w->coders);
    uint8_t *low = encoder_kernels().enc_o1(in, in_size, w->coders, table_end, o.buf + o.bound);
    std::free(w);
    return finish(o, table_end, low, in_size, out_size);
}

extern "C" uint8_t *rans32_uncompress_o0(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                         uint32_t *out_size) {
    if (!decodable(in, in_size, out_size)) return nullptr;
    uint32_t slots[O0_SCALE] = {};
    const uint8_t *p = read_o0(in + 4, table_limit(in, in_size), slots);
    return decode_words(decoder_kernels().dec_o0, in, in_size, p, slots, out, out_size);
}

extern "C" uint8_t *rans32_uncompress_o1(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                         uint32_t *out_size) {
    if (!decodable(in, in_size, out_size)) return nullptr;
    using Rows = uint32_t[256][O1_SCALE];
    auto *slots = static_cast<uint32_t(*)[O1_SCALE]>(std::calloc(1, sizeof(Rows)));
    if (!slots) return nullptr;
    const uint8_t *p = read_o1(in + 4, table_limit(in, in_size), slots);
    uint8_t *raw = decode_words(decoder_kernels().dec_o1, in, in_size, p, slots, out, out_size);
    std::free(slots);
    return raw;
}

extern "C" uint8_t *rans32_compress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                         uint32_t *out_size, int order) {
    return order ? rans32_compress_o1(in, in_size, out, out_size)
                 : rans32_compress_o0(in, in_size, out, out_size);
}

extern "C" uint8_t *rans32_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                    int order) {
    return rans32_compress_into(in, in_size, nullptr, out_size, order);
}

extern "C" uint8_t *rans32_uncompress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                           uint32_t *out_size, int order) {
    return order ? rans32_uncompress_o1(in, in_size, out, out_size)
                 : rans32_uncompress_o0(in, in_size, out, out_size);
}

extern "C" uint8_t *rans32_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                      int order) {
    return rans32_uncompress_into(in, in_size, nullptr, out_size, order);
}

extern "C" int64_t rans32_decoded_size(const uint8_t *in, uint32_t in_size) {
    return in && in_size >= 4 ? int64_t(get_u32(in)) : -1;
}

extern "C" uint8_t *rans32_uncompress_max(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                          int order, uint32_t max_size) {
    const int64_t n = rans32_decoded_size(in, in_size);
    if (n < 0 || n > max_size) return nullptr;
    return rans32_uncompress_into(in, in_size, nullptr, out_size, order);
}
