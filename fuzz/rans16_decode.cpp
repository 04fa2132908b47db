// Hostile streams into the 4x16 container decoder: the whole fuzz input is
// the stream.  Beyond the shared container properties, every processor-mask
// setting must accept and refuse the same streams and decode an accepted one
// to the same bytes: the 32-way kernels check the same tables, states, words
// and final states, and decode alike whatever they accept.
#include <cstdint>

#include "support/container_decode.h"
#include "tessaloom/rans16.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rans16_set_cpu(0xFFFF);
    check_container_decode({rans16_uncompress_into, rans16_uncompress, false}, data, size);
    if (size == 0 || size > 0xFFFFFFFFu) return 0;

    uint32_t len = 0;
    const uint32_t n = uint32_t(size);
    if (!stored_length(data, n, &len) || len > kMaxDecoded) return 0;
    Owned r[3];
    uint32_t sz[3] = {};
    const int masks[3] = {0, CPU_DEC_SSE4, CPU_DEC_AVX2};
    for (int i = 0; i < 3; ++i) {
        rans16_set_cpu(masks[i]);
        r[i] = Owned(rans16_uncompress(data, n, &sz[i]));
    }
    rans16_set_cpu(0xFFFF);
    for (int i = 1; i < 3; ++i) {
        FUZZ_CHECK((r[i] != nullptr) == (r[0] != nullptr), "every decoder family refuses the same streams");
        if (r[0] && r[i])
            FUZZ_CHECK(same_bytes(r[i].get(), sz[i], r[0].get(), sz[0]), "every decoder family decodes alike");
    }
    return 0;
}
