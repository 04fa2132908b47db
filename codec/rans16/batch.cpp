// rans16_uncompress_batch: n independent streams, each with exactly the
// result of its own rans16_uncompress_into call.
//
// Every stream goes through the single call's decoder, except where the
// processor gains from decoding two at once: plain order-0 32-way streams
// (no stripes, no transforms, not stored) are a header and one kernel
// block, and two such blocks are handed to the pair decoder of the
// selected kernel variant (cpu/select.h) when it has one.  Consecutive
// pairable streams are paired in order; an odd one and every other stream
// are decoded alone.
//
// The header is read here as container_decode_plain reads it, and a stream
// is paired only when that decoder would reach its kernel: the kernel then
// decides alone, and the pair kernel decides as the single one does.  Every
// other stream, refusals of the header included, is left to the single
// call.
#include <climits>
#include <cstdint>

#include "common/varint.h"
#include "cpu/select.h"
#include "rans16/rans_step.h"
#include "tessaloom/rans16.h"

namespace {

using namespace tessaloom;

// The failure mark of a stream's out_size: decoded lengths stay below 2^31.
constexpr uint32_t kBatchFailed = UINT32_MAX;

// The flags bits that take a stream off the plain order-0 path.
constexpr uint8_t kNotPlainO0 = 0x01 | FLAG_STRIPE | FLAG_CAT | FLAG_RLE | FLAG_PACK;

int failures_as_int(uint64_t failed) { return failed > uint64_t(INT_MAX) ? INT_MAX : int(failed); }

struct KernelBlock {
    const uint8_t *block;
    uint32_t size;
    uint32_t len;  // decoded length, the kernel's out_size
};

// Whether the stream at in is a plain order-0 32-way stream whose decoder
// (container_decode_plain) would hand its block to the kernel with room
// cap: the length (stored, or cap under FLAG_NOSIZE) fits the room, stays
// within what a kernel decodes, and a block follows it.  The stream then
// decodes exactly when the kernel accepts that block.
bool plain_o0_wide(const uint8_t *in, uint32_t in_size, uint32_t cap, KernelBlock *k) {
    if (!in || in_size == 0 || (in[0] & kNotPlainO0) || !(in[0] & FLAG_WIDE32)) return false;
    const uint8_t *p = in + 1, *const e = in + in_size;
    uint32_t len = cap;
    if (!(in[0] & FLAG_NOSIZE)) {
        const int used = varint_get_u32(p, e, &len);
        if (used <= 0 || len > cap) return false;
        p += used;
    }
    if (p >= e || len > RANS16_OUT_MAX) return false;
    *k = KernelBlock{p, uint32_t(e - p), len};
    return true;
}

}  // namespace

extern "C" int rans16_uncompress_batch(uint32_t n, const uint8_t *const in[], const uint32_t in_size[],
                                       uint8_t *const out[], uint32_t out_size[]) {
    if (n == 0) return 0;
    if (!in || !in_size || !out || !out_size) return failures_as_int(n);
    const Rans16PairDecodeKernel pair = rans16_select_pair_decoder();
    uint64_t failed = 0;
    auto settle = [&](uint32_t i, bool ok, uint32_t len) {
        out_size[i] = ok ? len : kBatchFailed;
        failed += !ok;
    };
    bool waiting = false;  // a pairable stream waits for its partner
    uint32_t w = 0;
    KernelBlock kw{};
    for (uint32_t i = 0; i < n; i++) {
        KernelBlock k;
        if (pair && out[i] && plain_o0_wide(in[i], in_size[i], out_size[i], &k)) {
            if (!waiting) {
                waiting = true, w = i, kw = k;
                continue;
            }
            const uint8_t *const blocks[2] = {kw.block, k.block};
            const uint32_t sizes[2] = {kw.size, k.size}, lens[2] = {kw.len, k.len};
            uint8_t *const outs[2] = {out[w], out[i]};
            int ok[2];
            pair(blocks, sizes, outs, lens, ok);
            settle(w, ok[0], kw.len);
            settle(i, ok[1], k.len);
            waiting = false;
            continue;
        }
        // A null out would make the single call allocate; the batch writes
        // only into the caller's buffers, so that is a failed stream.
        const uint8_t *r = out[i] ? rans16_uncompress_into(in[i], in_size[i], out[i], &out_size[i]) : nullptr;
        settle(i, r != nullptr, out_size[i]);
    }
    if (waiting) {
        const uint8_t *r = rans16_uncompress_into(in[w], in_size[w], out[w], &out_size[w]);
        settle(w, r != nullptr, out_size[w]);
    }
    return failures_as_int(failed);
}
