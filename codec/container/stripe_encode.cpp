// Striped encoding, shared by both containers: each column is coded by the
// container's own entry point, the smallest of its candidate methods kept.
//
// The column sizes are known only once the columns are coded, so the index
// cannot be written first.  The columns are coded one after the other into
// a work area that starts where the longest index of n columns would end
// (stripe_index_max); then the index is written in front and the columns
// are moved down behind it.  A varint takes at most 5 bytes, so after i
// sizes the index ends at or before 1 + 5 + 1 + 5i, and for i <= n short of
// the work area at 7 + 5n: writing it never touches a coded column, and the
// move goes downward (memmove).
//
// No position passes cap: the work area starts within it (checked first),
// and each column stream is at most the room, cap - w, it was given.
#include <cstdlib>
#include <cstring>

#include "container/plain_encode.h"
#include "container/stripe.h"
#include "tessaloom/flags.h"
#include "transforms/stripe.h"

namespace tessaloom {
namespace {

// A copy of the leading column candidate, grown as needed and reused for
// every column of one call.
struct WinnerCopy {
    uint8_t *bytes = nullptr;
    uint32_t cap = 0;
    ~WinnerCopy() { std::free(bytes); }
    bool keep(const uint8_t *from, uint32_t n) {
        if (n > cap) {
            uint8_t *p = static_cast<uint8_t *>(std::realloc(bytes, n));
            if (!p) return false;
            bytes = p;
            cap = n;
        }
        std::memcpy(bytes, from, n);
        return true;
    }
};

// Codes one column of len bytes at `at`, in room bytes: each candidate of
// the row is tried there in turn and the winner's bytes are left there.
// Returns the winner's length, or 0 when no candidate fits or its copy
// cannot be had (every stream has its flags byte, so 0 is no length).
//
// Every trial writes at the same place, so each overwrites the bytes of the
// one before, and so does a trial that runs out of room: it may write part
// of its stream before it gives up.  The area therefore holds the winner
// only when the winner was the last trial.  A winner with trials after it
// is copied aside when it takes the lead and copied back at the end, which
// costs a copy of its bytes instead of a second coding of the column.
uint32_t code_column(const StripeColumnCoder &coder, const StripeCandidates &row,
                     const uint8_t *col, uint32_t len, uint8_t *at, uint32_t room,
                     WinnerCopy &copy) {
    uint32_t best = coder.limit;
    int winner = -1;
    for (int k = 0; k < row.count; k++) {
        uint32_t size = room;
        if (!coder.encode(col, len, at, &size, row.flags[k]) || size >= best) continue;
        best = size;
        winner = k;
        if (k + 1 < row.count && !copy.keep(at, size)) return 0;
    }
    if (winner < 0) return 0;
    if (winner + 1 < row.count) std::memcpy(at, copy.bytes, best);
    return best;
}

}  // namespace

bool stripe_encode(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap, uint8_t flags,
                   uint32_t n, const StripeColumnCoder &coder, uint32_t *out_size) {
    const uint32_t work = stripe_index_max(n);
    if (cap < work) return false;
    uint8_t *const columns = static_cast<uint8_t *>(std::malloc(in_size ? in_size : 1));
    if (!columns) return false;
    stripe_split(in, in_size, n, columns);

    // The head fits: the work area's room for it was checked.
    uint64_t h = 0;
    stream_head_put(out, cap, uint8_t(flags & ~FLAG_NOSIZE), in_size, &h);
    out[h++] = uint8_t(n);

    WinnerCopy copy;
    uint32_t w = work;
    const uint8_t *col = columns;
    for (uint32_t i = 0; i < n; i++) {
        const StripeCandidates &row = coder.rows[i < coder.n_rows ? i : coder.n_rows - 1];
        const uint32_t len = stripe_length(in_size, n, i);
        const uint32_t size = code_column(coder, row, col, len, out + w, cap - w, copy);
        if (size == 0) {
            std::free(columns);
            return false;
        }
        h += uint64_t(varint_put_u32(out + h, nullptr, size));
        w += size;
        col += len;
    }
    std::free(columns);

    std::memmove(out + h, out + work, w - work);
    *out_size = uint32_t(h + (w - work));
    return true;
}

}  // namespace tessaloom
