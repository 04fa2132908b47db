// Striped encoding: the input is dealt round-robin into N byte columns and
// each column becomes a complete FLAG_NOSIZE stream of its own, the smallest
// of up to four candidate methods.
//
// Layout: flags byte (FLAG_NOSIZE cleared), decoded length, N, N column
// lengths, the column streams.  The lengths are known only after the
// columns are coded, so the columns are produced in a work area that starts
// past the largest possible index (1 + 5 + 1 + 5N bytes) and are moved down
// behind the index at the end.  Each candidate is coded in place at the end
// of the work area; only a winner that a later candidate would overwrite is
// copied aside.
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "rans16/container.h"

namespace tessaloom {
namespace {

struct StripeTemps {
    uint8_t *columns = nullptr;
    uint8_t *aside = nullptr;
    uint64_t aside_cap = 0;
    ~StripeTemps() {
        std::free(columns);
        std::free(aside);
    }
    bool keep(const uint8_t *bytes, uint64_t n) {
        if (n > aside_cap) {
            uint8_t *p = static_cast<uint8_t *>(std::realloc(aside, n));
            if (!p) return false;
            aside = p;
            aside_cap = n;
        }
        std::memcpy(aside, bytes, n);
        return true;
    }
};

}  // namespace

bool container_encode_striped(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                              int flags, uint32_t *out_size) {
    // Order-1-only columns with no order-1 request leave no candidate.
    if ((flags & FLAG_STRIPE_O1_ONLY) && !(flags & 0x01)) return false;
    const uint32_t n_col = stripe_count(flags);
    const uint8_t *const end = out + cap;

    StripeTemps t;
    t.columns = static_cast<uint8_t *>(std::malloc(in_size ? in_size : 1));
    if (!t.columns) return false;
    stripe_split(in, in_size, n_col, t.columns);

    if (cap < 1) return false;
    out[0] = uint8_t(flags & ~FLAG_NOSIZE);
    const int v = varint_put_u32(out + 1, end, in_size);
    if (v == 0 || uint64_t(cap) <= uint64_t(1 + v)) return false;
    uint64_t h = 1 + uint64_t(v);
    out[h++] = uint8_t(n_col);

    // Candidates in order of preference (ties keep the earlier one):
    // order 1, run-length + order 0, packing + order 0, plain order 0.  A
    // candidate is tried when all its bits were requested.
    int cand[4];
    int n_cand = 0;
    static const int kCandidates[4] = {0x01, FLAG_RLE, FLAG_PACK, 0x00};
    for (int c : kCandidates) {
        if ((flags & c) != c) continue;
        if ((flags & FLAG_STRIPE_O1_ONLY) && !(c & 0x01)) continue;
        cand[n_cand++] = c;
    }
    const int col_flags = (flags & FLAG_WIDE32) | FLAG_NOSIZE;

    const uint64_t work = 1 + 5 + 1 + 5 * uint64_t(n_col);
    uint64_t w = work;
    uint64_t start = 0;
    for (uint32_t i = 0; i < n_col; i++) {
        const uint32_t len = stripe_length(in_size, n_col, i);
        const uint8_t *col = t.columns + start;
        start += len;
        if (w > cap) return false;
        uint64_t best = uint64_t(in_size) + 10;
        int winner = -1;
        for (int k = 0; k < n_cand; k++) {
            uint32_t size = uint32_t(cap - w);
            if (!rans16_compress_into(col, len, out + w, &size, cand[k] | col_flags)) continue;
            if (size >= best) continue;
            best = size;
            winner = k;
            if (k + 1 < n_cand && !t.keep(out + w, size)) return false;
        }
        // Every candidate failing means the room ran out.
        if (winner < 0) return false;
        if (winner + 1 < n_cand) std::memcpy(out + w, t.aside, best);
        const int vb = varint_put_u32(out + h, end, uint32_t(best));
        if (vb == 0) return false;
        h += uint64_t(vb);
        w += best;
    }
    // The index ends at or before the work area, so this moves downward.
    std::memmove(out + h, out + work, w - work);
    *out_size = uint32_t(h + (w - work));
    return true;
}

}  // namespace tessaloom
