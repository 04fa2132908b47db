// Placeholder coding of the bases: stored as they are.  To be replaced by
// the two-bit and context-model coders.
#include "fastq/bases.h"

#include <cstring>

namespace tessaloom::fastq {

size_t bases_bound(size_t size, size_t) { return size + 16; }

size_t encode_bases(const uint8_t *bases, size_t size, const uint32_t *, size_t, int, uint8_t *out, size_t cap) {
    if (cap < size + 1) return 0;
    out[0] = 0;
    if (size) std::memcpy(out + 1, bases, size);
    return size + 1;
}

bool decode_bases(const uint8_t *in, size_t n, const uint32_t *, size_t, size_t size, uint8_t *bases) {
    if (n != size + 1 || in[0] != 0) return false;
    if (size) std::memcpy(bases, in + 1, size);
    return true;
}

}  // namespace tessaloom::fastq
