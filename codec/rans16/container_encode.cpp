// Encoding of the 4x16 container: the entry points with their bound
// (rans16/bound.h), capacity and size rules, the main (non-striped)
// encoding and the methods a striped column tries.  The stored stream, the
// packing section and the striped layout are written by container/, which
// the arithmetic container shares.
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
#include "container/plain_encode.h"
#include "container/stripe.h"
#include "rans16/container.h"
#include "transforms/rle.h"

namespace tessaloom {
namespace {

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
// position is at most cap, below 2^32, and every field at most 2^32 bytes,
// so a room test such as cap - h < m compares the true values.

// Buffers owned by one encoding call, released on every return.
struct Temps {
    PackingSection pack;
    uint8_t *lit = nullptr;
    uint8_t *meta = nullptr;
    ~Temps() {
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

// True when the first 4 KB of the n bytes at d hold at most 16 values, so
// that packing is likely.
bool sample_suggests_packing(const uint8_t *d, uint32_t n) {
    uint8_t seen[256] = {};
    const uint32_t k = n < 4096 ? n : 4096;
    for (uint32_t i = 0; i < k; i++) seen[d[i]] = 1;
    uint32_t distinct = 0;
    for (int v = 0; v < 256; v++) distinct += seen[v];
    return distinct <= 16;
}

// The packing step on the n bytes at *d.  On success either the section is
// written at out + *h and *d, *n now describe the packed bytes (owned by
// t.pack), or packing was dropped and FLAG_PACK is cleared.  Fails only for
// lack of room.
//
// With run-length coding asked for as well, one pass of run statistics
// (into counts, *counted then set) tells which values occur: 17 to 255 of
// them decline packing before anything is packed, and the run-length step
// takes its symbols from the same statistics (also with all 256, whose
// packing is a copy the statistics still describe).  Where a sample of the
// first 4 KB shows at most 16 values, packing is likely and the statistics
// of the unpacked input would go unused, so the packer's own scan runs
// instead.  Either way the stream is the same.
bool apply_packing(const uint8_t **d, uint32_t *n, uint8_t *out, uint64_t cap, uint64_t *h,
                   uint64_t counts[512], bool *counted, Temps &t) {
    uint8_t seen[256];
    if ((out[0] & FLAG_RLE) && !sample_suggests_packing(*d, *n)) {
        rle_count(*d, *n, counts);
        uint32_t values = 0;
        for (int v = 0; v < 256; v++) {
            seen[v] = counts[v] + counts[256 + v] > 0;
            values += seen[v];
        }
        *counted = true;
        if (values > 16 && values < 256) {
            out[0] &= uint8_t(~FLAG_PACK);
            return true;
        }
    }
    if (!packing_section_put(*d, *n, *counted ? seen : nullptr, out, cap, h, &t.pack)) return false;
    if (t.pack.packed) {
        *counted = *counted && t.pack.copy;
        *d = t.pack.packed;
        *n = uint32_t(t.pack.packed_len);
    }
    return true;
}

bool container_encode_main(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                           int flags, uint32_t *out_size) {
    const bool wide32 = flags & FLAG_WIDE32;
    Temps t;
    uint64_t h = 0;
    if (!stream_head_put(out, cap, uint8_t(flags), in_size, &h)) return false;
    const uint8_t *d = in;
    uint32_t n = in_size;

    // Packing.  The room of every later kernel is reduced by the length of
    // the packed-length varint once more (v_p) while packing is kept.
    uint64_t rle_counts[512];
    bool counted = false;  // rle_counts describe d
    if ((out[0] & FLAG_PACK) && !apply_packing(&d, &n, out, cap, &h, rle_counts, &counted, t))
        return false;
    const uint64_t v_p = t.pack.packed ? t.pack.p_bytes : 0;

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

// ---------------------------------------------------------------- striped
//
// Every column tries, in order of preference: order 1, run-length + order 0,
// packing + order 0, plain order 0, each when all its bits were asked for,
// and under FLAG_STRIPE_O1_ONLY order 1 alone.  The column streams keep the
// stream's width.  A column stream is never as long as 2^32 - 1 bytes, the
// largest capacity, so no length limit applies.
bool container_encode_striped(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                              int flags, uint32_t *out_size) {
    static const int kMethods[4] = {0x01, FLAG_RLE, FLAG_PACK, 0x00};
    StripeCandidates row{0, {}};
    for (int c : kMethods) {
        if ((flags & c) != c) continue;
        if ((flags & FLAG_STRIPE_O1_ONLY) && !(c & 0x01)) continue;
        row.flags[row.count++] = c | (flags & FLAG_WIDE32) | FLAG_NOSIZE;
    }
    // Order-1-only columns with no order-1 request leave no candidate.
    if (row.count == 0) return false;
    const StripeColumnCoder coder{rans16_compress_into, &row, 1, UINT32_MAX};
    return stripe_encode(in, in_size, out, cap, uint8_t(flags), stripe_count(flags), coder,
                         out_size);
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
    else if (w & FLAG_CAT) ok = stored_encode(in, in_size, buf, cap, out_size);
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
