// Writing the order-1 table and the encoder's 256 x 256 records.
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "rans16/freq_o1.h"
#include "tessaloom/rans16_kernels.h"

namespace tessaloom {

namespace {

// One row over the alphabet members: non-zero frequencies as varints, a zero
// as 0 followed by how many of the next members are zero as well.
uint8_t *write_row(uint8_t *p, const uint32_t row[256], const uint32_t members[256], int m) {
    for (int i = 0; i < m; i++) {
        const uint32_t f = row[members[i]];
        if (f) {
            p += varint_put_u32(p, nullptr, f);
            continue;
        }
        int z = 0;
        while (i + 1 + z < m && !row[members[i + 1 + z]]) z++;
        *p++ = 0;
        *p++ = uint8_t(z);
        i += z;
    }
    return p;
}

}  // namespace

size_t freq_o1_compress_body(uint8_t *out, size_t len) {
    if (len <= FREQ_O1_COMPRESS_MIN) return len;
    const uint32_t U = uint32_t(len - 1);
    uint32_t K = 0;
    uint8_t *packed = rans16_enc_o0_x4(out + 1, U, nullptr, &K);
    if (!packed) return len;
    if (len > size_t(K) + 6) {
        uint8_t *p = out + 1;
        p += varint_put_u32(p, nullptr, U);
        p += varint_put_u32(p, nullptr, K);
        std::memcpy(p, packed, K);
        out[0] |= 1;
        len = size_t(p - out) + K;
    }
    std::free(packed);
    return len;
}

int freq_write_o1(const uint8_t *in, uint32_t n, int states, uint8_t *out, size_t *table_len,
                  SymbolCoder *coders) {
    O1Counts *c = static_cast<O1Counts *>(std::malloc(sizeof(O1Counts)));
    if (!c) return 0;
    freq_count_o1_rows(in, n, states, c);

    uint8_t *p = out + 1;
    p += freq_write_alphabet(p, c->T);
    uint32_t members[256];
    int m = 0;
    for (int j = 0; j < 256; j++)
        if (c->T[j]) members[m++] = uint32_t(j);

    uint32_t target[256];
    const int shift = o1_choose_shift(c->T, c->F, target);
    const uint32_t total = 1u << shift;
    for (int i = 0; i < m; i++) {
        const uint32_t ctx = members[i];
        uint32_t *row = c->F[ctx];
        uint32_t t = target[ctx];
        if (shift == 10 && t > 1024) t = 1024;
        // A row without counts (only the last byte's context can be one)
        // normalises to t on symbol 0, which is always a member.
        if (!freq_normalise(row, c->T[ctx], t)) {
            std::free(c);
            return 0;
        }
        p = write_row(p, row, members, m);
        const uint32_t scale = total / t;  // both powers of two
        for (int j = 0; j < 256; j++) row[j] *= scale;
        symbol_coders_build(coders + ctx * 256, row, uint32_t(shift));
    }
    std::free(c);
    out[0] = uint8_t(shift << 4);
    *table_len = freq_o1_compress_body(out, size_t(p - out));
    return shift;
}

}  // namespace tessaloom
