// Hostile streams into the 4x16 container decoder: the whole fuzz input is
// the stream.  Beyond the shared container properties, every processor-mask
// setting must accept and refuse the same streams and decode an accepted one
// to the same bytes: the 32-way kernels check the same tables, states, words
// and final states, and decode alike whatever they accept.  Under each mask
// the batch decoder must give every stream of a batch exactly its single
// call's result: the stream twice (a partner of its own kind for a batch
// that decodes two streams together), its first half and the stream with a
// byte of spare room.
#include <cstdint>

#include "support/container_decode.h"
#include "tessaloom/rans16.h"

using namespace fuzzsupport;

namespace {

constexpr int kStreams = 4;

void check_batch(const uint8_t *data, uint32_t n, uint32_t len) {
    const uint32_t in_size[kStreams] = {n, n, n / 2, n};
    const uint32_t cap[kStreams] = {len, len, len, len + 1};
    ExactBuffer ins[kStreams] = {ExactBuffer(data, n), ExactBuffer(data, n), ExactBuffer(data, n / 2),
                                 ExactBuffer(data, n)};
    ExactBuffer outs[kStreams] = {ExactBuffer(cap[0]), ExactBuffer(cap[1]), ExactBuffer(cap[2]),
                                  ExactBuffer(cap[3])};
    const uint8_t *in[kStreams];
    uint8_t *out[kStreams];
    uint32_t out_size[kStreams];
    for (int i = 0; i < kStreams; ++i) {
        in[i] = ins[i].data();
        out[i] = outs[i].data();
        out_size[i] = cap[i];
    }
    const int failed = rans16_uncompress_batch(kStreams, in, in_size, out, out_size);
    int want_failed = 0;
    for (int i = 0; i < kStreams; ++i) {
        ExactBuffer ref(cap[i]);
        uint32_t ref_size = cap[i];
        const bool ok = rans16_uncompress_into(ins[i].data(), in_size[i], ref.data(), &ref_size) != nullptr;
        want_failed += !ok;
        FUZZ_CHECK(ok == (out_size[i] != UINT32_MAX), "the batch refuses what the single call refuses");
        if (ok)
            FUZZ_CHECK(same_bytes(out[i], out_size[i], ref.data(), ref_size), "the batch decodes as the single call");
    }
    FUZZ_CHECK(failed == want_failed, "the batch counts its failed streams");
}

}  // namespace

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
        check_batch(data, n, len);
    }
    rans16_set_cpu(0xFFFF);
    for (int i = 1; i < 3; ++i) {
        FUZZ_CHECK((r[i] != nullptr) == (r[0] != nullptr), "every decoder family refuses the same streams");
        if (r[0] && r[i])
            FUZZ_CHECK(same_bytes(r[i].get(), sz[i], r[0].get(), sz[0]), "every decoder family decodes alike");
    }
    return 0;
}
