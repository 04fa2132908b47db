// Encoding of the 4x16 container: the entry points with their bound
// (rans16/bound.h), capacity and size rules, and the stored and main
// (non-striped) encodings.  Striped streams are in container_stripe_encode.cpp.
//
// Size rules (applied to a working copy of the flags):
//  - FLAG_AUTO_WIDE32 on inputs above 49999 bytes forces FLAG_WIDE32 and
//    skips the other rules (a striped request keeps its flags as given);
//  - otherwise inputs of at most 20 bytes are neither striped nor 32-way,
//    and inputs of at most 1000 bytes are not 32-way.
#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "common/varint.h"
#include "rans16/container.h"
#include "transforms/pack.h"
#include "transforms/rle.h"

namespace tessaloom {
namespace {

// ---------------------------------------------------------------- stored

bool container_encode_stored(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                             uint32_t *out_size) {
    // Flags byte exactly FLAG_CAT: the length is always stored here.
    if (cap < 1) return false;
    out[0] = FLAG_CAT;
    const int v = varint_put_u32(out + 1, out + cap, in_size);
    if (v == 0 || cap - 1 - uint32_t(v) < in_size) return false;
    if (in_size) std::memcpy(out + 1 + v, in, in_size);
    *out_size = 1 + uint32_t(v) + in_size;
    return true;
}

// ---------------------------------------------------------------- main
//
// Layout written, in this order: flags byte, decoded length (unless
// FLAG_NOSIZE), packing section, run-length section, payload.  The data
// pass through packing first, run-length second and the kernel last; at
// each stage a transform that does not pay is dropped by clearing its bit in
// the flags byte already written, and a payload the kernel does not shrink
// is stored as it is under FLAG_CAT.
//
// Positions are 64-bit so that "position + field" can never wrap; every

// Buffers owned by one encoding call, released on every return.
struct Temps {
    uint8_t *packed = nullptr;
    uint8_t *lit = nullptr;
    uint8_t *meta = nullptr;
    ~Temps() {
        std::free(packed);
        std::free(lit);
        std::free(meta);
    }
};

// Runs an encoder kernel on n bytes into out + pos, with the room
// cap - pos - less.  Returns false when the kernel could not run (no room at
// all, or the kernel refused); *size is then the room it was offered, which
// is what a kernel that leaves its room untouched reports.
bool run_kernel(Rans16EncodeKernel enc, const uint8_t *d, uint32_t n, uint8_t *out, uint64_t cap,
                uint64_t pos, uint64_t less, int64_t *size) {
    const int64_t room = int64_t(cap) - int64_t(pos) - int64_t(less);
    *size = room;
    if (room < 0) return false;
    uint32_t r = uint32_t(room);
    if (!enc(d, n, out + pos, &r)) return false;
    *size = r;
    return true;
}

// The run-length step on the n bytes at *d.  On success either the
// section is written at out + *h and *d, *n now describe the literals
// (owned by t.lit), or the transform did not pay and FLAG_RLE is cleared.
// Fails only for lack of room or when the metadata buffer cannot be had.
// counts, when given, are the run statistics of *d (rle_count).
bool apply_rle(const uint8_t **d, uint32_t *n, uint8_t *out, uint64_t cap, uint64_t *h,
               uint64_t v_p, bool wide32, const uint64_t *counts, Temps &t) {
    const uint8_t *const end = out + cap;
    uint8_t syms[256];
    int s = 0;
    if (counts) {
        // No run symbol: every byte would be a literal, which never pays.
        s = rle_choose(counts, syms);
        if (s == 0) {
            out[0] &= uint8_t(~FLAG_RLE);
            return true;
        }
    }
    // Metadata: count byte, up to 256 symbols, then at most n run bytes.
    t.meta = static_cast<uint8_t *>(alloc_bytes(uint64_t(*n) + 257));
    if (!t.meta) return false;
    uint64_t u = 0, l = 0;
    t.lit = rle_encode(*d, *n, t.meta + 257, &u, syms, &s, nullptr, &l);
    const uint64_t m = 1 + uint64_t(s) + u;
    // A metadata length whose doubled value does not fit a 32-bit varint
    // cannot be described; such input is left untransformed.
    if (!t.lit || !(double(m + l) < 0.99 * double(*n)) || 2 * m + 1 > UINT32_MAX) {
        out[0] &= uint8_t(~FLAG_RLE);
        std::free(t.lit);
        t.lit = nullptr;
        std::free(t.meta);
        t.meta = nullptr;
        return true;
    }
    uint8_t *meta = t.meta;
    std::memmove(meta + 1 + s, meta + 257, u);
    meta[0] = uint8_t(s);  // 256 is stored as 0
    std::memcpy(meta + 1, syms, size_t(s));

    const int v_a = varint_put_u32(out + *h, end, uint32_t(2 * m));
    if (v_a == 0) return false;
    const int v_l = varint_put_u32(out + *h + v_a, end, uint32_t(l));
    if (v_l == 0) return false;
    const uint64_t at = *h + v_a + v_l;  // where the coded length (or raw metadata) goes

    // The kernel writes 5 bytes further on, leaving room for the varint of
    // its own length in front of its block.
    int64_t c;
    const bool ran = run_kernel(rans16_select_encoder(0, wide32), meta, uint32_t(m), out, cap, at + 5,
                                v_p, &c);
    if (!ran && c < int64_t(m)) return false;  // no room to code the metadata, nor to store them
    if (ran && c < int64_t(m)) {
        const int v_c = varint_put_u32(out + at, end, uint32_t(c));  // fits: 5 bytes were kept
        std::memmove(out + at + v_c, out + at + 5, size_t(c));
        *h = at + v_c + uint64_t(c);
    } else {
        // Stored metadata: the odd length varint 2m + 1 takes as many bytes
        // as 2m, so the literal count behind it stays where it is.
        varint_put_u32(out + *h, end, uint32_t(2 * m + 1));
        if (cap - at < m) return false;
        std::memcpy(out + at, meta, size_t(m));
        *h = at + m;
    }
    std::free(t.meta);
    t.meta = nullptr;
    *d = t.lit;
    *n = uint32_t(l);
    return true;
}

bool container_encode_main(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                           int flags, uint32_t *out_size) {
    if (cap < 1) return false;
    const uint8_t *const end = out + cap;
    const bool wide32 = flags & FLAG_WIDE32;
    Temps t;
    out[0] = uint8_t(flags);
    uint64_t h = 1;
    if (!(flags & FLAG_NOSIZE)) {
        const int v = varint_put_u32(out + 1, end, in_size);
        if (v == 0) return false;
        h += uint64_t(v);
    }
    const uint8_t *d = in;
    uint32_t n = in_size;

    // Packing.  The room of every later kernel is reduced by the length of
    // the packed-length varint once more (v_p) while packing is kept.
    uint64_t v_p = 0;
    uint64_t rle_counts[512];
    bool counted = false;  // rle_counts describe d
    if (out[0] & FLAG_PACK) {
        if (n == 0) {
            out[0] &= uint8_t(~(FLAG_PACK | FLAG_RLE));
        } else {
            // With run-length coding asked for as well, one pass of run
            // statistics can tell which values occur: 17 to 255 of them
            // decline packing before anything is packed, and the run-length
            // step then takes its symbols from the same statistics (also
            // with all 256, whose packing is a copy).  Where a sample of the
            // first 4 KB shows at most 16 values, packing is likely and the
            // statistics of the unpacked input would go unused, so the
            // plain packer (with its own scan) runs instead.  Either way the
            // stream is the same.
            bool sample_packs = false;
            if (out[0] & FLAG_RLE) {
                uint8_t in_sample[256] = {};
                const uint32_t k = n < 4096 ? n : 4096;
                for (uint32_t i = 0; i < k; i++) in_sample[d[i]] = 1;
                uint32_t distinct = 0;
                for (int v = 0; v < 256; v++) distinct += in_sample[v];
                sample_packs = distinct <= 16;
            }
            uint32_t values = 0;
            uint8_t seen[256];
            if ((out[0] & FLAG_RLE) && !sample_packs) {
                rle_count(d, n, rle_counts);
                for (int v = 0; v < 256; v++) {
                    seen[v] = rle_counts[v] + rle_counts[256 + v] > 0;
                    values += seen[v];
                }
                counted = true;
            }
            uint8_t meta[257];
            int m = 0;
            uint64_t packed_len = 0;
            if (counted && values > 16 && values < 256) {
                out[0] &= uint8_t(~FLAG_PACK);
            } else if (!(t.packed = counted ? pack_symbols_with(d, n, seen, meta, &m, &packed_len)
                                            : pack_symbols(d, n, meta, &m, &packed_len)) ||
                       (m == 1 && meta[0] > 16)) {
                // Allocation failure, or 17 to 255 values: not packed.  (All
                // 256 values keep the bit with the count byte 0.)
                out[0] &= uint8_t(~FLAG_PACK);
                std::free(t.packed);
                t.packed = nullptr;
            } else {
                if (cap - h < uint64_t(m)) return false;
                std::memcpy(out + h, meta, size_t(m));
                h += uint64_t(m);
                const int v = varint_put_u32(out + h, end, uint32_t(packed_len));
                if (v == 0) return false;
                h += uint64_t(v);
                v_p = uint64_t(v);
                // All 256 values: the "packed" data are a copy, which the
                // statistics still describe.
                counted = counted && m == 1 && meta[0] == 0;
                d = t.packed;
                n = uint32_t(packed_len);
            }
        }
    }

    if (out[0] & FLAG_RLE) {
        if (n == 0) out[0] &= uint8_t(~FLAG_RLE);
        else if (!apply_rle(&d, &n, out, cap, &h, v_p, wide32, counted ? rle_counts : nullptr, t))
            return false;
    }

    // Inputs of at most 7 bytes are coded with order 0 whatever was asked.
    // The test is on the caller's length: data that the transforms made
    // shorter keep an order-1 request, and an order-1 kernel that cannot
    // code them leaves the payload to be stored.
    int order = out[0] & 0x01;
    if ((flags & ORDER_MASK) && in_size <= 7) {
        out[0] &= uint8_t(~0x01);
        order = 0;
    }

    // An empty payload is always stored (no kernel block is shorter than
    // nothing), so the kernel is not consulted for it.
    int64_t size = 0;
    if (n > 0 && !run_kernel(rans16_select_encoder(order, wide32), d, n, out, cap, h, v_p, &size) &&
        size < int64_t(n))
        return false;  // the kernel could not run and the data would not fit either
    if (size >= int64_t(n)) {
        out[0] = uint8_t((out[0] & ~ORDER_MASK) | FLAG_CAT);
        if (cap - h < n) return false;
        if (n) std::memcpy(out + h, d, n);
        size = n;
    }
    *out_size = uint32_t(h + uint64_t(size));
    return true;
}

}  // namespace
}  // namespace tessaloom

// ---------------------------------------------------------------- entry points

using namespace tessaloom;

extern "C" uint8_t *rans16_compress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                         uint32_t *out_size, int flags) {
    if (!out_size) return nullptr;
    // An input this large would need more than 2^32 - 1 bytes of room; the
    // 32-bit bound has wrapped, so no buffer sized by it could hold it.
    const uint64_t bound = rans16_bound64(in_size, flags);
    if (bound > UINT32_MAX) return nullptr;

    uint8_t *buf = out;
    uint32_t cap = *out_size;
    if (!out) {
        cap = uint32_t(bound);
        *out_size = cap;
        if (cap == 0) return nullptr;
        buf = static_cast<uint8_t *>(std::malloc(cap));
        if (!buf) return nullptr;
    }

    int w = flags;
    bool rules = true;
    if ((w & FLAG_AUTO_WIDE32) && in_size > 49999) {
        if (!(w & FLAG_STRIPE)) w |= FLAG_WIDE32;
        rules = false;
    }
    if (rules) {
        if (in_size <= 20) w &= ~(FLAG_STRIPE | FLAG_WIDE32);
        else if (in_size <= 1000) w &= ~FLAG_WIDE32;
    }

    bool ok;
    if (w & FLAG_STRIPE) ok = container_encode_striped(in, in_size, buf, cap, w, out_size);
    else if (w & FLAG_CAT) ok = container_encode_stored(in, in_size, buf, cap, out_size);
    else ok = container_encode_main(in, in_size, buf, cap, w, out_size);
    if (!ok) {
        if (!out) std::free(buf);
        return nullptr;
    }
    return buf;
}

extern "C" uint8_t *rans16_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                    int flags) {
    return rans16_compress_into(in, in_size, nullptr, out_size, flags);
}

extern "C" uint32_t rans16_compress_bound(uint32_t size, int flags) {
    return uint32_t(tessaloom::rans16_bound64(size, flags));
}
