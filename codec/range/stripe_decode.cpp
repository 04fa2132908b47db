// Striped decoding: the index is checked completely (every column size
// non-zero, within the input, and their sum within the input) before any
// column is decoded; each column must decode to exactly its length.
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "range/container.h"
#include "tessaloom/range.h"

namespace tessaloom {

uint8_t *range_uncompress_striped(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                  uint32_t *out_size) {
    const uint8_t *const end = in + in_size;
    uint32_t len = 0;
    uint32_t p = 1 + uint32_t(varint_get_u32(in + 1, end, &len));
    if (p >= in_size) return nullptr;
    const uint32_t n = in[p++];
    if (n == 0) return nullptr;

    uint32_t sizes[255];
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (p >= in_size) return nullptr;
        p += uint32_t(varint_get_u32(in + p, end, &sizes[i]));
        if (sizes[i] == 0 || sizes[i] > in_size) return nullptr;
        total += sizes[i];
    }
    if (p + total > in_size) return nullptr;
    const uint32_t streams_end = p + uint32_t(total);

    uint8_t *const given = out;
    if (out) {
        if (*out_size != len) return nullptr;
    } else {
        if (len > RANGE_MAX_LENGTH) return nullptr;
        out = static_cast<uint8_t *>(std::malloc(len ? len : 1));
        if (!out) return nullptr;
    }
    uint8_t *scratch = static_cast<uint8_t *>(std::malloc(len ? len : 1));
    auto fail = [&]() -> uint8_t * {
        std::free(scratch);
        if (!given) std::free(out);
        return nullptr;
    };
    if (!scratch) return fail();

    StripeLayout layout;
    stripe_layout(len, n, &layout);
    uint32_t off = p;
    for (uint32_t i = 0; i < n; i++) {
        // Columns are never striped themselves; accepting one would let a
        // hostile stream nest without bound.
        if (in[off] & FLAG_STRIPE) return fail();
        uint32_t col_len = layout.len[i];
        if (!range_uncompress_plain(in + off, streams_end - off, scratch + layout.start[i],
                                    &col_len) ||
            col_len != layout.len[i])
            return fail();
        off += sizes[i];
    }

    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *src = scratch + layout.start[i];
        uint8_t *dst = out + i;
        for (uint32_t j = 0; j < layout.len[i]; j++, dst += n) *dst = src[j];
    }
    std::free(scratch);
    *out_size = len;
    return out;
}

}  // namespace tessaloom
