// Size arithmetic, coder choice and the message of the
// adaptive arithmetic container.
#include <cmath>
#include <cstdio>

#include "common/bound.h"
#include "range/container.h"
#include "range/payload.h"
#include "tessaloom/range.h"

// The terms are those of common/bound.h, added in the order they are
// listed; a stream without flags has no order-1 table and no sections.
extern "C" TESSALOOM_API int64_t range_compress_bound(uint32_t size, int flags) {
    using namespace tessaloom;
    double x = bound_add_tables(double(size) * BOUND_GROWTH, flags != 0);
    if (flags != 0) {
        x = x + ((flags & FLAG_PACK) ? BOUND_PACK : 0);
        if (flags & FLAG_RLE) x = x + BOUND_RLE;
    }
    x = x + RANGE_BOUND_CONTAINER;
    return int64_t(x);
}

namespace tessaloom {

uint32_t range_payload_limit(uint32_t n) {
    double x = std::fma(double(n), BOUND_GROWTH, BOUND_O0_TABLE);
    x = x + BOUND_TABLE_EXTRA;
    x = x + RANGE_BOUND_CONTAINER;
    return uint32_t(int64_t(x) - int64_t(RANGE_BOUND_CONTAINER));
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
