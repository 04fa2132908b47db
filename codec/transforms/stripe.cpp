#include "transforms/stripe.h"

namespace tessaloom {

void stripe_split(const uint8_t *in, uint32_t size, uint32_t n, uint8_t *columns) {
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t len = stripe_length(size, n, i);
        for (uint32_t j = 0; j < len; j++) columns[j] = in[uint64_t(j) * n + i];
        columns += len;
    }
}

void stripe_join(const uint8_t *columns, uint32_t size, uint32_t n, uint8_t *out) {
    // Output byte k is byte k / n of column k mod n: full rows first, then
    // the size mod n bytes of the last partial row.
    const uint8_t *cols[255];
    for (uint32_t i = 0; i < n; i++) {
        cols[i] = columns;
        columns += stripe_length(size, n, i);
    }
    const uint32_t rows = size / n, rest = size % n;
    for (uint32_t j = 0; j < rows; j++)
        for (uint32_t i = 0; i < n; i++) *out++ = cols[i][j];
    for (uint32_t i = 0; i < rest; i++) *out++ = cols[i][rows];
}

}  // namespace tessaloom
