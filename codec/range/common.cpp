// Size arithmetic, coder choice and the message of the
// adaptive arithmetic container.
#include <cmath>
#include <cstdio>

#include "range/container.h"
#include "range/payload.h"
#include "tessaloom/range.h"

// Each addition is its own statement, so no compiler may contract the
// multiply and the first addition into a fused operation.
extern "C" TESSALOOM_API int64_t range_compress_bound(uint32_t size, int flags) {
    double x = double(size) * 1.05;
    if (flags == 0) {
        x = x + 771;
        x = x + 4;
        x = x + 0;
        x = x + 5;
    } else {
        x = x + 198147;  // 257 * 257 * 3: room for 257 models' first bytes
        x = x + 4;
        x = x + 771;  // 257 * 3
        x = x + 4;
        x = x + ((flags & FLAG_PACK) ? 1 : 0);
        if (flags & FLAG_RLE) x = x + 776;
        x = x + 5;
    }
    return int64_t(x);
}

namespace tessaloom {

uint32_t range_payload_limit(uint32_t n) {
    double x = std::fma(double(n), 1.05, 771.0);
    x = x + 4;
    x = x + 0;
    x = x + 5;
    return uint32_t(int64_t(x) - 5);
}

PayloadEncoder range_payload_encoder(uint32_t flags_byte) {
    const bool o1 = (flags_byte & ORDER_MASK) == 1;
    if (flags_byte & FLAG_RLE) return o1 ? range_encode_o1_rle : range_encode_o0_rle;
    return o1 ? range_encode_o1 : range_encode_o0;
}

PayloadDecoder range_payload_decoder(uint32_t flags_byte) {
    const bool o1 = (flags_byte & ORDER_MASK) == 1;
    if (flags_byte & FLAG_RLE) return o1 ? range_decode_o1_rle : range_decode_o0_rle;
    return o1 ? range_decode_o1 : range_decode_o0;
}

void range_report_no_ext() {
    std::fputs("Tessaloom has been compiled without libbz2 support\n", stderr);
}

}  // namespace tessaloom
