// The variable-length integers every stream header uses, on hostile bytes.
// Reading with an end bound never passes it and consumes at least one byte
// when any is there; whatever value comes out re-encodes and reads back to
// itself, in the size varint_size_u32() gives, also into a tight buffer.
#include <cstdint>

#include "common/varint.h"
#include "support/fuzz_support.h"

using namespace fuzzsupport;
using namespace tessaloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint8_t *p = data, *end = data + size;
    while (p < end) {
        uint32_t v = 0;
        const int k = varint_get_u32(p, end, &v);
        FUZZ_CHECK(k >= 1 && k <= 6 && k <= end - p, "a read stays inside its bound");
        p += k;

        const int len = varint_size_u32(v);
        ExactBuffer tight{size_t(len)};
        FUZZ_CHECK(varint_put_u32(tight.data(), tight.data() + len, v) == len, "the value fits its size");
        uint32_t back = 0;
        FUZZ_CHECK(varint_get_u32(tight.data(), tight.data() + len, &back) == len && back == v,
                   "the value reads back");
        uint8_t wide[16];
        FUZZ_CHECK(varint_put_u32(wide, nullptr, v) == len, "unbounded writes take the same size");
        FUZZ_CHECK(varint_get_u32(wide, nullptr, &back) == len && back == v, "the value reads back");
        if (len > 1) {
            ExactBuffer small{size_t(len - 1)};
            FUZZ_CHECK(varint_put_u32(small.data(), small.data() + len - 1, v) == 0,
                       "a value that does not fit is not written");
        }
    }
    return 0;
}
