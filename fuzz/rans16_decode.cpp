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
#include <memory>

#include "support/container_decode.h"
#include "tessaloom/rans16.h"

using namespace fuzzsupport;

namespace {

constexpr int kStreams = 4;

// The batch's streams: the input twice (one buffer read by both: inputs may
// be shared), its first half (a copy ending against the guard) and the
// input with a byte of spare room.  The single calls' results are taken
// once; they do not depend on the mask (checked on the whole stream below).
struct BatchCheck {
    BatchCheck(const uint8_t *data, uint32_t n, uint32_t len)
        : whole(data, n), half(data, n / 2), in_size{n, n, n / 2, n}, cap{len, len, len, len + 1} {
        in[0] = in[1] = in[3] = whole.data();
        in[2] = half.data();
        for (int i = 0; i < kStreams; ++i) {
            refs[i] = std::make_unique<ExactBuffer>(cap[i]);
            ref_size[i] = cap[i];
            ref_ok[i] = rans16_uncompress_into(in[i], in_size[i], refs[i]->data(), &ref_size[i]) != nullptr;
        }
    }

    void run() const {
        std::unique_ptr<ExactBuffer> outs[kStreams];
        uint8_t *out[kStreams];
        uint32_t out_size[kStreams];
        for (int i = 0; i < kStreams; ++i) {
            outs[i] = std::make_unique<ExactBuffer>(cap[i]);
            out[i] = outs[i]->data();
            out_size[i] = cap[i];
        }
        const int failed = rans16_uncompress_batch(kStreams, in, in_size, out, out_size);
        int want_failed = 0;
        for (int i = 0; i < kStreams; ++i) {
            want_failed += !ref_ok[i];
            FUZZ_CHECK(ref_ok[i] == (out_size[i] != UINT32_MAX), "the batch refuses what the single call refuses");
            if (ref_ok[i])
                FUZZ_CHECK(same_bytes(out[i], out_size[i], refs[i]->data(), ref_size[i]),
                           "the batch decodes as the single call");
        }
        FUZZ_CHECK(failed == want_failed, "the batch counts its failed streams");
    }

    ExactBuffer whole, half;
    const uint8_t *in[kStreams];
    uint32_t in_size[kStreams], cap[kStreams];
    std::unique_ptr<ExactBuffer> refs[kStreams];
    uint32_t ref_size[kStreams];
    bool ref_ok[kStreams];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rans16_set_cpu(0xFFFF);
    check_container_decode({rans16_uncompress_into, rans16_uncompress, false}, data, size);
    if (size == 0 || size > 0xFFFFFFFFu) return 0;

    uint32_t len = 0;
    const uint32_t n = uint32_t(size);
    if (!stored_length(data, n, &len) || len > kMaxDecoded) return 0;
    const BatchCheck batch(data, n, len);
    Owned r[3];
    uint32_t sz[3] = {};
    const int masks[3] = {0, CPU_DEC_SSE4, CPU_DEC_AVX2};
    for (int i = 0; i < 3; ++i) {
        rans16_set_cpu(masks[i]);
        r[i] = Owned(rans16_uncompress(data, n, &sz[i]));
        batch.run();
    }
    rans16_set_cpu(0xFFFF);
    for (int i = 1; i < 3; ++i) {
        FUZZ_CHECK((r[i] != nullptr) == (r[0] != nullptr), "every decoder family refuses the same streams");
        if (r[0] && r[i])
            FUZZ_CHECK(same_bytes(r[i].get(), sz[i], r[0].get(), sz[0]), "every decoder family decodes alike");
    }
    return 0;
}
