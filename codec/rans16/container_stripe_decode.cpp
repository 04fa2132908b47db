// Decoding of striped 4x16 streams: the index is validated as a whole
// before anything is allocated, each column is decoded as a non-striped
// stream of its known length, and the columns are interleaved back.
//
// A column stream must not itself be striped: the encoder never writes one,
// and accepting it would let a hostile stream nest without limit.
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "rans16/container.h"

namespace tessaloom {

uint8_t *container_decode_striped(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                  uint32_t *out_size) {
    const uint8_t *const e = in + in_size;
    uint32_t len = 0;
    uint64_t pos = 1 + uint64_t(varint_get_u32(in + 1, e, &len));
    if (pos >= in_size) return nullptr;
    const uint32_t n_col = in[pos++];
    if (n_col == 0) return nullptr;
    if (out ? *out_size != len : len > 0x7FFFFFFE) return nullptr;

    uint32_t sizes[255];
    uint64_t total = 0;
    for (uint32_t i = 0; i < n_col; i++) {
        if (pos >= in_size) return nullptr;
        pos += uint64_t(varint_get_u32(in + pos, e, &sizes[i]));
        if (sizes[i] == 0 || sizes[i] > in_size) return nullptr;
        total += sizes[i];
    }
    // pos never passes in_size (the reads are bounded); the columns must
    // fit in what is left.
    if (total > in_size - pos) return nullptr;
    const uint64_t streams_end = pos + total;

    uint8_t *dst = out;
    if (!dst) {
        dst = static_cast<uint8_t *>(std::malloc(len ? len : 1));
        if (!dst) return nullptr;
    }
    uint8_t *scratch = static_cast<uint8_t *>(std::malloc(len ? len : 1));
    bool ok = scratch != nullptr;

    uint64_t start = 0;
    for (uint32_t i = 0; ok && i < n_col; i++) {
        const uint32_t col_len = stripe_length(len, n_col, i);
        const uint8_t *col = in + pos;
        uint32_t got = col_len;
        ok = !(col[0] & FLAG_STRIPE) &&
             container_decode_plain(col, uint32_t(streams_end - pos), scratch + start, &got) &&
             got == col_len;
        pos += sizes[i];
        start += col_len;
    }

    if (ok) {
        // Output byte k is byte k / N of column k mod N: full rows first,
        // then the len mod N bytes of the last partial row.
        const uint32_t rows = len / n_col, rest = len % n_col;
        const uint8_t *cols[255];
        uint64_t s = 0;
        for (uint32_t i = 0; i < n_col; i++) {
            cols[i] = scratch + s;
            s += stripe_length(len, n_col, i);
        }
        uint8_t *o = dst;
        for (uint32_t j = 0; j < rows; j++)
            for (uint32_t i = 0; i < n_col; i++) *o++ = cols[i][j];
        for (uint32_t i = 0; i < rest; i++) *o++ = cols[i][rows];
    }
    std::free(scratch);
    if (!ok) {
        if (!out) std::free(dst);
        return nullptr;
    }
    *out_size = len;
    return dst;
}

}  // namespace tessaloom
