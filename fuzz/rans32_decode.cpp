// Hostile streams into the early 32-way decoders, both orders (the stream
// does not record its order, so every input is tried as either).  The whole
// fuzz input is the stream.  Whatever it holds the decoders stay inside the
// stream and their tables; a result has the raw length of the header; the
// allocating form and a caller buffer of exactly that length agree, and a
// buffer one byte short is refused; the AVX2 and scalar kernels accept and
// refuse the same streams; heap use stays within decode_budget() of the raw
// length.  Declared lengths above 128 KiB are only checked
// for the capacity refusal.
#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "rans32/rans32.h"
#include "tessaloom/rans16.h"
#include "support/alloc_meter.h"
#include "support/fuzz_support.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const uint32_t n = uint32_t(size);
    uint32_t raw = 0;
    if (n >= 4) raw = tessaloom::load_le32(data);
    for (int order = 0; order < 2; ++order) {
        if (raw > kMaxDecoded) {
            ExactBuffer b(kMaxDecoded);
            uint32_t cap = kMaxDecoded;
            FUZZ_CHECK(!rans32_uncompress_into(data, n, b.data(), &cap, order),
                       "a capacity below the raw length is refused");
            continue;
        }
        uint32_t sz = 0;
        Owned a;
        {
            AllocMeter meter;
            a.reset(rans32_uncompress(data, n, &sz, order));
            FUZZ_CHECK(meter.peak() <= decode_budget(raw), "heap use bounded by the raw length");
        }
        if (n < 4) FUZZ_CHECK(!a, "a stream without its length is refused");
        if (a) FUZZ_CHECK(sz == raw, "the result has the raw length");
        ExactBuffer exact(raw);
        uint32_t cap = raw;
        uint8_t *r = rans32_uncompress_into(data, n, exact.data(), &cap, order);
        FUZZ_CHECK((r != nullptr) == (a != nullptr), "allocating and caller-buffer forms agree");
        if (r) FUZZ_CHECK(r == exact.data() && same_bytes(r, cap, a.get(), sz), "same bytes");
        rans16_set_cpu(0);
        Owned scalar(rans32_uncompress(data, n, &sz, order));
        rans16_set_cpu(0xFFFF);
        FUZZ_CHECK((scalar != nullptr) == (a != nullptr), "scalar and AVX2 kernels refuse alike");
        if (raw > 0) {
            ExactBuffer shortb(raw - 1);
            cap = raw - 1;
            FUZZ_CHECK(!rans32_uncompress_into(data, n, shortb.data(), &cap, order),
                       "a capacity below the raw length is refused");
        }
    }
    return 0;
}
