// The order-0 table: writing, reading, and the slot arithmetic that both
// orders share.
#include "rans16/freq.h"

#include <cstring>

#include "common/varint.h"

namespace tessaloom {

size_t freq_write_o0(uint8_t *out, uint32_t F[256], uint32_t n) {
    uint32_t t1 = 1;
    while (t1 < n && t1 < RANS16_O0_TOTAL) t1 <<= 1;
    if (!freq_normalise(F, n, t1)) return 0;
    uint8_t *p = out + freq_write_alphabet(out, F);
    for (int j = 0; j < 256; j++)
        if (F[j]) p += varint_put_u32(p, nullptr, F[j]);
    // t1 is a power of two, so this is an exact multiplication by 4096 / t1.
    if (!freq_normalise(F, t1, RANS16_O0_TOTAL)) return 0;
    return size_t(p - out);
}

bool freq_scale_row(const uint32_t counts[256], const uint32_t *members, int m, uint64_t sum, uint32_t total,
                    uint16_t freq[256], uint16_t start[256]) {
    if (sum == 0) return false;
    // sum < total here bounds every count below total, so doubling cannot
    // wrap; above total nothing is doubled.  Counts are checked against
    // total and the slots summed in 64 bits (256 counts below 2^32 shifted by
    // at most 12 bits cannot wrap them), and the row is valid exactly when
    // the slots fill 2^shift: then no partial sum passed it either, so every
    // start fits 16 bits.  Without a test per count the loop runs straight.
    int k = 0;
    while ((sum << k) < total) k++;
    uint64_t slot = 0;
    uint32_t over = 0;
    std::memset(freq, 0, 256 * sizeof(uint16_t));
    std::memset(start, 0, 256 * sizeof(uint16_t));
    for (int i = 0; i < m; i++) {
        const uint32_t j = members[i];
        const uint32_t c = counts[j];
        over |= uint32_t(c > total);
        const uint64_t f = uint64_t(c) << k;
        freq[j] = uint16_t(f);
        start[j] = f ? uint16_t(slot) : 0;
        slot += f;
    }
    return !over && slot == total;
}

size_t freq_read_o0(const uint8_t *in, const uint8_t *limit, O0Freqs *model) {
    uint8_t present[256] = {0};
    size_t used = freq_read_alphabet(in, limit, present);
    if (!used) return 0;
    const uint8_t *p = in + used;
    uint32_t counts[256] = {0};
    uint32_t members[256];
    int m = 0;
    uint64_t sum = 0;
    for (int j = 0; j < 256; j++) {
        if (!present[j]) continue;
        members[m++] = uint32_t(j);
        uint32_t c;
        p += varint_get_u32(p, limit, &c);
        if (c > RANS16_O0_TOTAL) return 0;
        counts[j] = c;
        sum += c;
    }
    if (!freq_scale_row(counts, members, m, sum, RANS16_O0_TOTAL, model->freq, model->start)) return 0;
    return size_t(p - in);
}

}  // namespace tessaloom
