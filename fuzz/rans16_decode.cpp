// Hostile streams into the 4x16 container decoder: the whole fuzz input is
// the stream.  Beyond the shared container properties, every processor-mask
// setting must accept and refuse the same plain streams without run-length
// section: the kernels check the same tables and states.  (A block that runs
// out of words may decode to different wrong bytes under different kernels,
// so the bytes are not compared, nor the verdict of a run-length expansion
// of those bytes, nor striped streams whose columns may hold one.)
#include <cstdint>

#include "support/container_decode.h"
#include "tessaloom/rans16.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rans16_set_cpu(0xFFFF);
    check_container_decode({rans16_uncompress_into, rans16_uncompress, false, false}, data, size);
    if (size == 0 || size > 0xFFFFFFFFu) return 0;

    uint32_t len = 0;
    const uint32_t n = uint32_t(size);
    if (!stored_length(data, n, &len) || len > kMaxDecoded) return 0;
    if (data[0] & (FLAG_STRIPE | FLAG_RLE)) return 0;
    bool ok[3];
    const int masks[3] = {0, CPU_DEC_SSE4, CPU_DEC_AVX2};
    for (int i = 0; i < 3; ++i) {
        rans16_set_cpu(masks[i]);
        uint32_t sz = 0;
        Owned r(rans16_uncompress(data, n, &sz));
        ok[i] = r != nullptr;
    }
    rans16_set_cpu(0xFFFF);
    FUZZ_CHECK(ok[0] == ok[1] && ok[1] == ok[2], "every decoder family refuses the same streams");
    return 0;
}
