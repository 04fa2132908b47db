// rans16_uncompress_batch: n independent streams, each with exactly the
// result of its own rans16_uncompress_into call.
//
// The batch owns no format knowledge: every stream goes through the single
// call's decoder, so acceptance, refusal and bytes cannot differ from it.
// What a batch adds is the freedom of order: streams whose kernels can run
// side by side may be decoded together where a processor gains from it.
// None does so yet.  Two order-0 32-way blocks stepped in one AVX2 loop
// (eight state vectors, two of them spilled) ran 1.03-1.09x the single
// decoder on an AMD Zen 3 in quiet spells but 0.89-0.93x while the host was
// busy, likely because their two 16 KiB slot tables fill the 32 KiB level-1
// data cache; a loss that size outweighs the gain.
#include <climits>
#include <cstdint>

#include "tessaloom/rans16.h"

namespace {

// The failure mark of a stream's out_size: decoded lengths stay below 2^31.
constexpr uint32_t kBatchFailed = UINT32_MAX;

int failures_as_int(uint64_t failed) { return failed > uint64_t(INT_MAX) ? INT_MAX : int(failed); }

}  // namespace

extern "C" int rans16_uncompress_batch(uint32_t n, const uint8_t *const in[], const uint32_t in_size[],
                                       uint8_t *const out[], uint32_t out_size[]) {
    if (n == 0) return 0;
    if (!in || !in_size || !out || !out_size) return failures_as_int(n);
    uint64_t failed = 0;
    for (uint32_t i = 0; i < n; i++) {
        // A null out would make the single call allocate; the batch writes
        // only into the caller's buffers, so that is a failed stream.
        const uint8_t *r = out[i] ? rans16_uncompress_into(in[i], in_size[i], out[i], &out_size[i]) : nullptr;
        if (!r) {
            out_size[i] = kBatchFailed;
            failed++;
        }
    }
    return failures_as_int(failed);
}
