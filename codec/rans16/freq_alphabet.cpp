// Alphabet coding: the set of byte values present in a table.
//
// Members are listed in increasing order.  Whenever a member directly
// follows a member that was written out, one extra byte tells how many of the
// values after it are members as well, so a stretch a..b costs three bytes
// (a, a+1, b-a-1).  The reader recognises that case because the byte it reads
// is exactly one more than the previous member.  A 0 ends the list; value 0
// itself can therefore only be the first member.
#include "rans16/freq.h"

namespace tessaloom {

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

}  // namespace tessaloom
