#include "container/stripe.h"

#include <cstdlib>

#include "common/varint.h"
#include "tessaloom/flags.h"
#include "transforms/stripe.h"

namespace tessaloom {

uint8_t *stripe_decode(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t *out_size,
                       uint32_t max_len, StripeColumnDecoder decode_column) {
    const uint8_t *const end = in + in_size;
    uint32_t len = 0;
    uint64_t pos = 1 + uint64_t(varint_get_u32(in + 1, end, &len));
    if (pos >= in_size) return nullptr;
    const uint32_t n = in[pos++];
    if (n == 0) return nullptr;
    // A caller's buffer may be larger than the stream's length (as for plain
    // streams); without one the length must be one the container decodes.
    if (out ? *out_size < len : len > max_len) return nullptr;

    uint32_t sizes[255];
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (pos >= in_size) return nullptr;
        pos += uint64_t(varint_get_u32(in + pos, end, &sizes[i]));
        if (sizes[i] == 0 || sizes[i] > in_size) return nullptr;
        total += sizes[i];
    }
    // pos never passes in_size (the reads are bounded); the columns must
    // fit in what is left.  Each column decoder is handed exactly its
    // column's bytes, so its own end checks see a column that was damaged
    // or cut short; bytes after the last column change nothing.
    if (total > in_size - pos) return nullptr;

    uint8_t *dst = out;
    if (!dst) {
        dst = static_cast<uint8_t *>(std::malloc(len ? len : 1));
        if (!dst) return nullptr;
    }
    uint8_t *scratch = static_cast<uint8_t *>(std::malloc(len ? len : 1));
    bool ok = scratch != nullptr;

    uint64_t start = 0;
    for (uint32_t i = 0; ok && i < n; i++) {
        const uint32_t col_len = stripe_length(len, n, i);
        const uint8_t *col = in + pos;
        uint32_t got = col_len;
        ok = !(col[0] & FLAG_STRIPE) &&
             decode_column(col, sizes[i], scratch + start, &got) &&
             got == col_len;
        pos += sizes[i];
        start += col_len;
    }

    if (ok) stripe_join(scratch, len, n, dst);
    std::free(scratch);
    if (!ok) {
        if (!out) std::free(dst);
        return nullptr;
    }
    *out_size = len;
    return dst;
}

}  // namespace tessaloom
