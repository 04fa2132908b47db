// Decoding of non-striped 4x16 streams, and the decoder entry points.
//
// The sections are read in stream order (length, packing, run-length,
// payload) and undone in reverse.  Where each stage's bytes live:
//   no transform      payload -> output
//   packing           payload -> scratch, unpacked -> output
//   run-length        literals -> scratch, runs expanded -> output
//   both              literals -> output, runs expanded -> scratch,
//                     unpacked -> output
// Every stage's length is bounded before it is produced: the payload by
// its section (L <= X, P <= decoded length), the run expansion by the
// length the next stage needs (P with packing, else the decoded length) and
// the unpacker by the decoded length, so no buffer can be overrun.  Every
// read goes through the end bound e = in + in_size.
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "container/stored_length.h"
#include "container/stripe.h"
#include "rans16/container.h"
#include "transforms/pack.h"
#include "transforms/rle.h"

namespace tessaloom {
namespace {

struct DecodeTemps {
    uint8_t *owned_out = nullptr;  // the output, when this call allocated it
    uint8_t *scratch = nullptr;
    uint8_t *meta = nullptr;  // run-length metadata decoded by a kernel
    ~DecodeTemps() {
        std::free(owned_out);
        std::free(scratch);
        std::free(meta);
    }
};

// Reads a varint that must be present (at least one byte before e).
bool read_field(const uint8_t **p, const uint8_t *e, uint32_t *v) {
    const int k = varint_get_u32(*p, e, v);
    *p += k;
    return k > 0;
}

}  // namespace

uint8_t *container_decode_plain(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                uint32_t *out_size) {
    const uint8_t *const e = in + in_size;
    const uint8_t *p = in + 1;
    const uint8_t flags = in[0];
    const bool pack = flags & FLAG_PACK, rle = flags & FLAG_RLE;
    const bool wide32 = flags & FLAG_WIDE32;

    uint32_t len;
    if (flags & FLAG_NOSIZE) {
        if (!out) return nullptr;
        len = *out_size;
    } else {
        if (!read_field(&p, e, &len)) return nullptr;
        if (out && *out_size < len) return nullptr;
        *out_size = len;
    }

    DecodeTemps t;
    // Packing section: metadata, then the packed length P <= len.
    uint8_t map[16] = {};
    uint32_t per_byte = 1, packed_len = 0;
    uint32_t expect = len;  // bytes the stage below packing must produce
    if (pack) {
        const uint32_t m = unpack_meta(p, uint32_t(e - p), len, map, &per_byte);
        if (m == 0) return nullptr;
        p += m;
        if (!read_field(&p, e, &packed_len) || packed_len > len) return nullptr;
        expect = packed_len;
    }

    // Run-length section: A = 2M + stored, the literal count L <= expect,
    // then the M metadata bytes as they are or as an order-0 block of C
    // bytes.  The encoder's metadata are a count byte, at most 256 symbols
    // and at most one run byte per byte of data, so M <= expect + 257.
    const uint8_t *meta = nullptr;
    uint32_t meta_len = 0, lit_len = 0, nsyms = 0;
    if (rle) {
        uint32_t a;
        if (!read_field(&p, e, &a) || !read_field(&p, e, &lit_len)) return nullptr;
        if (lit_len > expect) return nullptr;
        meta_len = a >> 1;
        if (a & 1) {
            if (meta_len > uint32_t(e - p)) meta_len = uint32_t(e - p);
            meta = p;
            p += meta_len;
        } else {
            uint32_t c;
            if (!read_field(&p, e, &c) || c > uint32_t(e - p)) return nullptr;
            if (meta_len == 0 || uint64_t(meta_len) > uint64_t(expect) + 257) return nullptr;
            t.meta = static_cast<uint8_t *>(std::malloc(meta_len));
            if (!t.meta) return nullptr;
            // The kernel gets exactly its C bytes, so that its end-of-block
            // checks see a damaged or shortened metadata block.
            if (!rans16_select_decoder(0, wide32)(p, c, t.meta, meta_len)) return nullptr;
            meta = t.meta;
            p += c;
        }
        if (meta_len == 0) return nullptr;
        nsyms = meta[0] ? meta[0] : 256;
        if (meta_len < 1 + nsyms) return nullptr;
    }

    // Refusals that need no buffer: a stored payload shorter than its
    // length, a coded one longer than any kernel decodes, and no payload at
    // all where only a one-value packing could still yield the length.
    const uint32_t pay_len = rle ? lit_len : pack ? packed_len : len;
    if (p < e) {
        if ((flags & FLAG_CAT) ? uint32_t(e - p) < pay_len : pay_len > 0x7FFFFFFE) return nullptr;
    } else if (len > 0 && !(pack && per_byte == 0)) {
        return nullptr;
    }

    // Buffers, once the sections have been read: the output, and a scratch
    // area for the one stage that cannot work in the output: the packed
    // data (P bytes, also the length the runs must expand to), or without
    // packing the literals (L bytes).
    uint8_t *dst = out;
    if (!dst) {
        dst = t.owned_out = static_cast<uint8_t *>(std::malloc(len ? len : 1));
        if (!dst) return nullptr;
    }
    const uint32_t scratch_len = pack ? packed_len : rle ? lit_len : 0;
    if (pack || rle) {
        t.scratch = static_cast<uint8_t *>(std::malloc(scratch_len ? scratch_len : 1));
        if (!t.scratch) return nullptr;
    }

    // Payload: whatever follows the sections; none at all is an empty one.
    uint8_t *pay = pack && rle ? dst : pack || rle ? t.scratch : dst;
    uint64_t have = 0;
    if (p < e) {
        if (flags & FLAG_CAT) {
            if (pay_len) std::memcpy(pay, p, pay_len);
        } else {
            const int order = flags & 0x01;
            if (!rans16_select_decoder(order, wide32)(p, uint32_t(e - p), pay, pay_len)) return nullptr;
        }
        have = pay_len;
    }

    const uint8_t *data = pay;
    if (rle) {
        uint8_t *runs_out = pack ? t.scratch : dst;
        uint64_t cap = pack ? packed_len : len;
        // The runs must expand to a length the stages below accept: the
        // length itself, or with packing no more than the packed length and
        // enough for the unpacking.  Stored run bytes can announce any
        // length in a few bytes, so when they could reach far beyond the
        // stream's own size the expansion is counted first and a length the
        // stream cannot have is refused before anything is filled.
        const uint8_t *runs = meta + 1 + nsyms;
        const uint64_t runs_len = meta_len - 1 - nsyms;
        if (have + rle_runs_bound(runs, runs_len) > (uint64_t(in_size) << 10)) {
            const uint64_t total = rle_decoded_length(data, have, runs, runs_len, meta + 1, int(nsyms));
            const uint64_t least = !pack ? len : per_byte == 0 ? 0 : (uint64_t(len) + per_byte - 1) / per_byte;
            if (total > cap || total < least) return nullptr;
        }
        if (!rle_decode(data, have, runs, runs_len, meta + 1, int(nsyms),
                        runs_out, &cap))
            return nullptr;
        data = runs_out;
        have = cap;
    }
    if (pack) {
        // One value per byte: the data are the output as they stand.
        const uint64_t want = per_byte == 1 ? have : len;
        if (!unpack_symbols(data, have, dst, want, per_byte, map)) return nullptr;
        have = want;
    }

    // Whatever the sections say, the result must be the length the stream
    // (or, without a stored length, the caller) announced.
    if (have != len) return nullptr;
    *out_size = len;
    t.owned_out = nullptr;
    return dst;
}

}  // namespace tessaloom

using namespace tessaloom;

extern "C" uint8_t *rans16_uncompress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                           uint32_t *out_size) {
    if (!in || in_size == 0 || !out_size) return nullptr;
    if (in[0] & FLAG_STRIPE)
        return stripe_decode(in, in_size, out, out_size, 0x7FFFFFFE, container_decode_plain);
    return container_decode_plain(in, in_size, out, out_size);
}

extern "C" uint8_t *rans16_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size) {
    return rans16_uncompress_into(in, in_size, nullptr, out_size);
}

extern "C" int64_t rans16_decoded_size(const uint8_t *in, uint32_t in_size) {
    return container_stored_length(in, in_size, 0xFFFFFFFFu);
}

extern "C" uint8_t *rans16_uncompress_max(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                          uint32_t max_size) {
    const int64_t len = rans16_decoded_size(in, in_size);
    if (len < 0 || len > max_size) return nullptr;
    return rans16_uncompress_into(in, in_size, nullptr, out_size);
}
