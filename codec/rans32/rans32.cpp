// Entry points of the early 32-way codec: output buffers, tables, and the
// choice between the scalar and AVX2 kernels.
#include "rans32/rans32.h"

#include <cmath>
#include <cstdlib>

#include "rans32/rans32_kernels.h"
#include "rans32/rans32_model.h"


namespace rans32 {
namespace {

// The stream's fixed overhead beyond 1.05 n + 128: the largest table plus
// slack, by order.
constexpr uint32_t O0_OVERHEAD = 1031, O1_OVERHEAD = 198407;

// The output buffer of an encoder call: the caller's, when its capacity
// reaches the bound, or a new one of the bound.
struct Output {
    uint8_t *buf = nullptr;
    uint32_t bound = 0;
    bool owned = false;

    bool open(uint32_t in_size, uint8_t *out, uint32_t *out_size, int order) {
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

// Moves the flushed states and words (from `low` to the buffer's end) down
// behind the table and stores n in front; returns the stream.
uint8_t *finish(Output &o, uint8_t *table_end, const uint8_t *low, uint32_t n, uint32_t *out_size) {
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

// Where the table of a stream may lie: every table byte below in_size - 128,
// so that the lane states fit behind it.
const uint8_t *table_limit(const uint8_t *in, uint32_t in_size) {
    return in_size >= 4 + STATE_BYTES ? in + in_size - STATE_BYTES : in + 4;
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
    if (!out_size || (in_size && !in) || !o.open(in_size, out, out_size, 0)) return nullptr;
    SymbolCoder coders[256];
    uint8_t *table_end = build_o0(in, in_size, o.buf + 4, coders);
    uint8_t *low = kernels().enc_o0(in, in_size, coders, table_end, o.buf + o.bound);
    if (!low) return o.fail();
    return finish(o, table_end, low, in_size, out_size);
}

extern "C" uint8_t *rans32_compress_o1(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                       uint32_t *out_size) {
    Output o;
    if (!out_size || (in_size && !in) || !o.open(in_size, out, out_size, 1)) return nullptr;
    struct Work {
        uint32_t F[256][256];
        SymbolCoder coders[256][256];
    };
    Work *w = static_cast<Work *>(std::calloc(1, sizeof(Work)));
    if (!w) return o.fail();
    uint8_t *table_end = build_o1(in, in_size, o.buf + 4, w->F, w->coders);
    uint8_t *low = kernels().enc_o1(in, in_size, w->coders, table_end, o.buf + o.bound);
    std::free(w);
    if (!low) return o.fail();
    return finish(o, table_end, low, in_size, out_size);
}

extern "C" uint8_t *rans32_uncompress_o0(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                         uint32_t *out_size) {
    if (!in || !out_size || in_size < 4) return nullptr;
    const uint32_t n = get_u32(in);
    uint32_t slots[O0_SCALE] = {};
    const uint8_t *p = read_o0(in + 4, table_limit(in, in_size), slots);
    RawOutput o;
    if (!p || !o.open(n, out, out_size)) return nullptr;
    const uint8_t *end = in + in_size;
    const bool ok = kernels().dec_o0(p, end, slots, o.buf, n);
    if (!ok) return o.fail();
    *out_size = n;
    return o.buf;
}

extern "C" uint8_t *rans32_uncompress_o1(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                         uint32_t *out_size) {
    if (!in || !out_size || in_size < 4) return nullptr;
    const uint32_t n = get_u32(in);
    using Rows = uint32_t[256][O1_SCALE];
    auto *slots = static_cast<uint32_t(*)[O1_SCALE]>(std::calloc(1, sizeof(Rows)));
    if (!slots) return nullptr;
    const uint8_t *p = read_o1(in + 4, table_limit(in, in_size), slots);
    RawOutput o;
    if (!p || !o.open(n, out, out_size)) {
        std::free(slots);
        return nullptr;
    }
    const uint8_t *end = in + in_size;
    const bool ok = kernels().dec_o1(p, end, slots, o.buf, n);
    std::free(slots);
    if (!ok) return o.fail();
    *out_size = n;
    return o.buf;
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
