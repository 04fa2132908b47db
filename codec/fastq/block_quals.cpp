#include "fastq/block_quals.h"

#include "fastq/block_side.h"

namespace tessaloom::fastq {

size_t quals_bound(size_t size, size_t) { return side_bound(size) + 1; }

size_t encode_quals(const uint8_t *quals, size_t size, const uint32_t *, size_t, int level, uint8_t *out,
                    size_t cap) {
    if (cap < 2) return 0;
    out[0] = QUALS_SIDE;
    const size_t k = side_encode(quals, size, level, out + 1, cap - 1);
    return k ? k + 1 : 0;
}

bool decode_quals(const uint8_t *in, size_t n, const uint32_t *, size_t, size_t size, uint8_t *quals) {
    if (n < 1) return false;
    if (in[0] == QUALS_SIDE) return side_decode(in + 1, n - 1, quals, size);
    return false;
}

}  // namespace tessaloom::fastq
