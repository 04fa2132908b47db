// The four payload coders, written once as a template over the order and
// the run-length mode.  Model families are allocated once per call (the
// order-1 models of a short block set up as their contexts occur); a single
// literal model lives on the stack.
#include "range/payload.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "range/adaptive_model.h"
#include "range/range_coder.h"

namespace tessaloom {
namespace {

using ByteModel = AdaptiveModel<256>;
constexpr int RUN_MODELS = 258;
constexpr int RUN_ACTIVE = 4;  // run symbols 0 .. 3
// A run model has 258 symbols of which only the run symbols 0 .. 3 are ever
// active; it behaves exactly like a model of those four (see
// adaptive_model.h), which takes 80 bytes instead of a kilobyte.
using RunModel = AdaptiveModel<RUN_ACTIVE>;

// Blocks shorter than this set up their order-1 models when a context first
// occurs, instead of all 256 before the first symbol.  A block of n symbols
// uses at most n + 1 contexts, and the whole set (436 KB) costs as many
// instructions to set up as coding some four thousand symbols of text: a
// short block, or a striped stream of many short columns, spent most of its
// time there.  The test on every symbol costs about as much as it saves at
// 32 KiB (instruction counts: lazy setup takes 55 % fewer at 1 KB, 7 % fewer
// at 16 KB, 3 % more at 60 KB), so longer blocks set up the whole set at once
// and keep the test out of their loops.  A model's first use sees the same
// state either way, so the two give the same stream.
constexpr uint32_t LAZY_MODELS_BELOW = 1u << 15;

// The models of one call: one literal model (order 0) or 256 (order 1), and
// for run-length coding 258 run models.
template <bool ORDER1, bool RLE, bool LAZY>
struct Models {
    static_assert(ORDER1 || !LAZY, "only the order-1 family is set up lazily");
    ByteModel single;
    ByteModel *lit = nullptr;
    RunModel *run = nullptr;
    int m = 0;
    uint64_t ready[256 / 64] = {};  // LAZY: the contexts set up so far

    bool init(int active) {
        m = active;
        if (ORDER1) {
            lit = static_cast<ByteModel *>(std::malloc(256 * sizeof(ByteModel)));
            if (!lit) return false;
            if (!LAZY)
                for (int i = 0; i < 256; i++) model_init(&lit[i], m);
        } else {
            lit = &single;
            model_init(lit, m);
        }
        if (RLE) {
            run = static_cast<RunModel *>(std::malloc(RUN_MODELS * sizeof(RunModel)));
            if (!run) return false;
            for (int i = 0; i < RUN_MODELS; i++) model_init(&run[i], RUN_ACTIVE);
        }
        return true;
    }
    // The literal model of context ctx (order 1), set up on first use.
    ByteModel *context(uint32_t ctx) {
        if constexpr (LAZY) {
            const uint64_t bit = uint64_t(1) << (ctx & 63);
            if (!(ready[ctx >> 6] & bit)) {
                model_init(&lit[ctx], m);
                ready[ctx >> 6] |= bit;
            }
        }
        return &lit[ctx];
    }
    ~Models() {
        if (ORDER1) std::free(lit);
        std::free(run);
    }
};

template <bool ORDER1, bool RLE, bool LAZY = false>
uint32_t encode_payload(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room) {
    if (room < 6) return 0;
    uint32_t top = 0;
    for (uint32_t i = 0; i < n; i++) top = std::max<uint32_t>(top, in[i]);
    const int m = n ? int(top) + 1 : 1;

    Models<ORDER1, RLE, LAZY> models;
    if (!models.init(m)) return 0;
    out[0] = uint8_t(m);
    RangeEncoder enc;
    rc_enc_start(&enc, out + 1, out + room);
    // Local copies: the byte stores of the coder could otherwise alias them.
    ByteModel *const lit = models.lit;
    RunModel *const run = models.run;

    uint32_t ctx = 0;
    for (uint32_t i = 0; i < n;) {
        if (enc.overflow) return 0;
        const uint32_t c = in[i++];
        model_encode(LAZY ? models.context(ctx) : ORDER1 ? &lit[ctx] : lit, &enc, c);
        if (ORDER1) ctx = c;
        if (!RLE) continue;

        uint32_t r = 0;
        while (i + r < n && in[i + r] == c) r++;
        i += r;
        // floor(r / 3) threes, then r mod 3 (a closing 0 after an exact
        // multiple of 3); a symbol below 3 always ends the run.
        uint32_t k = c;
        for (;;) {
            model_encode(&run[k], &enc, std::min<uint32_t>(r, 3));
            k = run_ctx_next(k, c);
            if (r <= 2) break;
            r -= 3;
            if (r == 0) {
                model_encode(&run[k], &enc, 0);
                break;
            }
        }
    }
    const uint32_t coded = rc_enc_finish(&enc);
    return enc.overflow ? 0 : 1 + coded;
}

template <bool ORDER1, bool RLE, bool LAZY = false>
uint8_t *decode_payload(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t n) {
    if (in_size == 0) return nullptr;
    const int m = in[0] ? in[0] : 256;
    Models<ORDER1, RLE, LAZY> models;
    if (!models.init(m)) return nullptr;
    RangeDecoder dec;
    rc_dec_start(&dec, in + 1, in + in_size);
    ByteModel *const lit = models.lit;
    RunModel *const run = models.run;

    // Damage is looked at once per stretch of DAMAGE_CHECK_STRIDE literals,
    // not per symbol (where it would cost several per cent): a short payload
    // announcing gigabytes fails within a stretch of running out.  Until then
    // a symbol that cannot be decoded comes out as 0, which is a valid
    // literal and context, and a run symbol that ends the run.  A run is the
    // exception: once the input has run out the run model may keep decoding
    // "continue", so the run loop looks at `damaged` at every run symbol and
    // nothing is filled after it is set.  A literal thus writes at most one
    // byte and a run at most 3 bytes per symbol decoded before damage, and at
    // most DAMAGE_CHECK_STRIDE bytes come after the input ran out.
    constexpr uint64_t DAMAGE_CHECK_STRIDE = 1u << 16;
    // With the one symbol 0 active and no runs, every step leaves code as it
    // is and only shifts bytes in; the encoder's low never leaves 0, so all
    // its coded bytes are 0 and code stays 0.  Such a payload codes a byte
    // in a tiny fraction of a bit (some 170,000 per coded byte), so a
    // changed byte is refused at the next stretch after it is read, here
    // the first one for the bytes code starts from.
    const bool single = !RLE && m == 1;
    uint32_t ctx = 0;
    for (uint64_t i = 0; i < n;) {
        if (dec.damaged || (single && dec.code != 0)) return nullptr;
        const uint64_t stretch_end = std::min<uint64_t>(n, i + DAMAGE_CHECK_STRIDE);
        while (i < stretch_end) {
            const uint32_t c = model_decode(LAZY ? models.context(ctx) : ORDER1 ? &lit[ctx] : lit, &dec);
            out[i] = uint8_t(c);
            if (ORDER1) ctx = c;
            if (!RLE) {
                i++;
                continue;
            }
            uint64_t t = 0;
            uint32_t k = c;
            uint32_t s;
            do {
                s = model_decode(&run[k], &dec);
                t += s;
                k = run_ctx_next(k, c);
            } while (s == 3 && t < n && !dec.damaged);
            if (dec.damaged) return nullptr;
            // Clamp at the output end: positions i+1 .. min(i+t, n-1).
            const uint64_t fill = std::min<uint64_t>(t, n - 1 - i);
            std::memset(out + i + 1, int(c), size_t(fill));
            i += 1 + t;
        }
    }
    return rc_dec_intact(&dec) ? out : nullptr;
}

}  // namespace

uint32_t range_encode_o0(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room) {
    return encode_payload<false, false>(in, n, out, room);
}
uint32_t range_encode_o1(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room) {
    return n < LAZY_MODELS_BELOW ? encode_payload<true, false, true>(in, n, out, room)
                                 : encode_payload<true, false>(in, n, out, room);
}
uint32_t range_encode_o0_rle(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room) {
    return encode_payload<false, true>(in, n, out, room);
}
uint32_t range_encode_o1_rle(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t room) {
    return n < LAZY_MODELS_BELOW ? encode_payload<true, true, true>(in, n, out, room)
                                 : encode_payload<true, true>(in, n, out, room);
}

uint8_t *range_decode_o0(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t n) {
    return decode_payload<false, false>(in, in_size, out, n);
}
uint8_t *range_decode_o1(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t n) {
    return n < LAZY_MODELS_BELOW ? decode_payload<true, false, true>(in, in_size, out, n)
                                 : decode_payload<true, false>(in, in_size, out, n);
}
uint8_t *range_decode_o0_rle(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t n) {
    return decode_payload<false, true>(in, in_size, out, n);
}
uint8_t *range_decode_o1_rle(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t n) {
    return n < LAZY_MODELS_BELOW ? decode_payload<true, true, true>(in, in_size, out, n)
                                 : decode_payload<true, true>(in, in_size, out, n);
}

}  // namespace tessaloom
