// The order-0 table of the 4x16 codec and the pieces both orders share:
// the alphabet, normalisation to a power-of-two total, and scaling a row
// read from a stream back to its slots.
#include "rans16/freq.h"

#include <cstring>

#include "common/varint.h"

namespace tessaloom {

// ---------------------------------------------------------------- alphabet
//
// Members are listed in increasing order.  Whenever a member directly
// follows a member that was written out, one extra byte tells how many of the
// values after it are members as well, so a stretch a..b costs three bytes
// (a, a+1, b-a-1).  The reader recognises that case because the byte it reads
// is exactly one more than the previous member.  A 0 ends the list; value 0
// itself can therefore only be the first member.

size_t freq_write_alphabet(uint8_t *out, const uint32_t A[256]) {
    uint8_t *p = out;
    int pending = 0;
    for (int j = 0; j < 256; j++) {
        if (!A[j]) continue;
        if (pending > 0) {
            pending--;
            continue;
        }
        *p++ = uint8_t(j);
        if (j > 0 && A[j - 1]) {
            int z = 0;
            while (j + 1 + z < 256 && A[j + 1 + z]) z++;
            *p++ = uint8_t(z);
            pending = z;
        }
    }
    *p++ = 0;
    return size_t(p - out);
}

size_t freq_read_alphabet(const uint8_t *in, const uint8_t *limit, uint8_t present[256]) {
    const uint8_t *p = in;
    if (p >= limit) return 0;
    unsigned j = *p++;
    unsigned pending = 0;
    for (;;) {
        present[j] = 1;
        if (pending > 0) {
            if (j == 255) return 0;
            pending--;
            j++;
            continue;
        }
        if (p >= limit) return 0;
        const unsigned c = *p++;
        if (c == j + 1) {
            if (p >= limit) return 0;
            pending = *p++;
        }
        j = c;
        if (j == 0) return size_t(p - in);
    }
}

// ---------------------------------------------------------------- normalise
//
// Each count is scaled by r / 2^31 with r = total * 2^31 / size (plus a
// rounding term), truncated, and raised to 1 if it vanished; the difference
// to `total` left by truncation and raising is settled on the largest count
// M (the first of the largest, judged before scaling).  When the excess is too
// big for M to absorb comfortably (more than half of it), everything is
// scaled once more from the new sum; if M still cannot take it, M drops to 1
// and the rest is taken from the other entries in byte order.

namespace {

// The entries visited are members[0..m), or every index when All (members
// then unused, m = 256).
template <bool All>
bool normalise(uint32_t F[256], const uint32_t *members, int m, uint32_t size, uint32_t total) {
    bool second_pass = false;
    int M = 0;
    for (;;) {
        const uint64_t r = ((uint64_t(total) << 31) / size) + ((1u << 30) / size);
        uint32_t largest = 0;
        uint64_t sum = 0;
        M = 0;
        for (int i = 0; i < m; i++) {
            const uint32_t j = All ? uint32_t(i) : members[i];
            if (!F[j]) continue;
            if (F[j] > largest) {
                largest = F[j];
                M = int(j);
            }
            uint32_t f = uint32_t((uint64_t(F[j]) * r) >> 31);
            F[j] = f ? f : 1;
            sum += F[j];
        }
        int64_t d = int64_t(total) - int64_t(sum);
        if (d > 0) {
            F[M] += uint32_t(d);
        } else if (d < 0) {
            const int64_t excess = -d;
            if (F[M] > excess && (second_pass || F[M] / 2 >= excess)) {
                F[M] -= uint32_t(excess);
            } else if (!second_pass) {
                second_pass = true;
                size = uint32_t(sum);
                continue;
            } else {
                d += int64_t(F[M]) - 1;
                F[M] = 1;
                for (int i = 0; i < m && d != 0; i++) {
                    const uint32_t j = All ? uint32_t(i) : members[i];
                    if (F[j] < 2) continue;
                    if (F[j] > -d) {
                        F[j] = uint32_t(int64_t(F[j]) + d);
                        d = 0;
                    } else {
                        d += int64_t(F[j]) - 1;
                        F[j] = 1;
                    }
                }
            }
        }
        return F[M] != 0;
    }
}

}  // namespace

bool freq_normalise_members(uint32_t F[256], const uint32_t *members, int m, uint32_t size,
                            uint32_t total) {
    return normalise<false>(F, members, m, size, total);
}

bool freq_normalise(uint32_t F[256], uint32_t size, uint32_t total) {
    return normalise<true>(F, nullptr, 256, size, total);
}

// ---------------------------------------------------------------- order 0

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
