// 4x8 codec entry points: the order byte chooses the coder.
#include "tessaloom/rans8.h"

extern "C" uint8_t *rans8_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                   int order) {
    return order ? rans8_compress_o1(in, in_size, out_size) : rans8_compress_o0(in, in_size, out_size);
}

extern "C" uint8_t *rans8_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size) {
    if (!in || in_size <= 8) return nullptr;
    return in[0] ? rans8_uncompress_o1(in, in_size, out_size)
                 : rans8_uncompress_o0(in, in_size, out_size);
}
