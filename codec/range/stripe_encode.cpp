// Striped encoding: N interleaved byte columns, each a complete FLAG_NOSIZE
// stream made by the best of a few candidate methods.
//
// The columns are coded into a work area behind room for the largest index
// (flags, a five-byte length, N, five bytes per column size), so the index
// can be written in front once the sizes are known; the work area is then
// moved down behind the real index.
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "range/container.h"
#include "transforms/stripe.h"
#include "tessaloom/range.h"

namespace tessaloom {
namespace {

// Candidate flag values per column, in order of trial; columns 3 and later
// use the last row.  A zero ends a row early (0x00 itself is only ever the
// last entry of row 0, which has three entries).
struct CandidateRow {
    int count;
    uint8_t flags[3];
};
constexpr CandidateRow kCandidates[4] = {
    {3, {0x01, FLAG_RLE, 0x00}},
    {2, {0x01, 0x00, 0}},
    {2, {0x01, FLAG_PACK, 0}},
    {2, {0x01, FLAG_PACK, 0}},
};

}  // namespace

uint8_t *range_compress_striped(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t cap,
                                uint32_t flags, uint32_t *out_size) {
    uint32_t n = flags >> 8;
    if (n == 0) n = 4;
    if (n > 255) return nullptr;

    const uint32_t index_max = 1 + 5 + 1 + 5 * n;
    if (cap < index_max) return nullptr;

    uint8_t *col = static_cast<uint8_t *>(std::malloc(in_size ? in_size : 1));
    if (!col) return nullptr;
    stripe_split(in, in_size, n, col);

    out[0] = uint8_t(flags & ~uint32_t(FLAG_NOSIZE));
    uint32_t h = 1 + uint32_t(varint_put_u32(out + 1, nullptr, in_size));
    out[h++] = uint8_t(n);

    const bool try_o1 = (flags & ORDER_MASK) != 0;
    uint32_t w = index_max;
    uint32_t start = 0;
    for (uint32_t i = 0; i < n; i++) {
        const CandidateRow &row = kCandidates[i < 3 ? i : 3];
        const uint8_t *data = col + start;
        const uint32_t len = stripe_length(in_size, n, i);
        start += len;
        uint32_t best = 0x7FFFFFFF;
        int best_c = -1, last_c = -1;
        for (int k = 0; k < row.count; k++) {
            const int c = row.flags[k];
            if ((c & 0x01) && !try_o1) continue;
            uint32_t size = cap - w;
            if (!range_compress_into(data, len, out + w, &size, c | FLAG_NOSIZE)) {
                // A trial that ran out of room may have written part of
                // its stream over the area: it holds no candidate now.
                last_c = -1;
                continue;
            }
            last_c = c;
            if (size < best) {  // ties keep the earlier candidate
                best = size;
                best_c = c;
            }
        }
        if (best_c < 0) {
            std::free(col);
            return nullptr;
        }
        // The work area holds the last candidate's bytes (if it fitted);
        // recode the winner unless it is that one.
        if (best_c != last_c) {
            uint32_t size = cap - w;
            if (!range_compress_into(data, len, out + w, &size, best_c | FLAG_NOSIZE)) {
                std::free(col);
                return nullptr;
            }
        }
        h += uint32_t(varint_put_u32(out + h, nullptr, best));
        w += best;
    }
    std::free(col);

    std::memmove(out + h, out + index_max, w - index_max);
    *out_size = h + (w - index_max);
    return out;
}

}  // namespace tessaloom
