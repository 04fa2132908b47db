// 4x8 codec entry points: the order byte chooses the coder.
#include "tessaloom/rans8.h"

#include "rans8/rans8_core.h"

extern "C" uint8_t *rans8_compress(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                   int order) {
    return order ? rans8_compress_o1(in, in_size, out_size) : rans8_compress_o0(in, in_size, out_size);
}

extern "C" uint8_t *rans8_uncompress(const uint8_t *in, uint32_t in_size, uint32_t *out_size) {
    if (!in || in_size <= 8) return nullptr;
    return in[0] ? rans8_uncompress_o1(in, in_size, out_size)
                 : rans8_uncompress_o0(in, in_size, out_size);
}

extern "C" int64_t rans8_decoded_size(const uint8_t *in, uint32_t in_size) {
    using namespace tessaloom;
    uint32_t raw;
    if (!in || in_size <= RANS8_HEADER || in[0] > 1) return -1;
    return rans8_check_header(in, in_size, RANS8_HEADER, in[0], &raw) ? int64_t(raw) : -1;
}

extern "C" uint8_t *rans8_uncompress_max(const uint8_t *in, uint32_t in_size, uint32_t *out_size,
                                         uint32_t max_size) {
    const int64_t raw = rans8_decoded_size(in, in_size);
    if (raw < 0 || raw > max_size) return nullptr;
    return rans8_uncompress(in, in_size, out_size);
}
