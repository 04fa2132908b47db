// Hostile streams into the 4x8 decoders: the whole fuzz input is the stream,
// given to the dispatching entry point and to both order decoders directly.
// Every decoder stays inside the stream; a result has exactly the raw length
// the header declares, and the dispatcher agrees with the decoder that the
// order byte selects; heap use stays within decode_budget() of the raw
// length.  Declared lengths above 128 KiB are not decoded here
// (they are legal; decoding them from a few fuzz bytes only slows the search).
#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "support/alloc_meter.h"
#include "support/fuzz_support.h"
#include "tessaloom/rans8.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const uint32_t n = uint32_t(size);
    uint32_t raw = 0;
    if (n >= 9) {
        raw = tessaloom::load_le32(data + 5);
        if (raw > kMaxDecoded && raw <= 0x7FFFFFFEu) return 0;
    }
    uint32_t sz = 0, sz0 = 0, sz1 = 0;
    Owned any;
    {
        AllocMeter meter;
        any.reset(rans8_uncompress(data, n, &sz));
        FUZZ_CHECK(meter.peak() <= decode_budget(raw), "heap use bounded by the raw length");
    }
    Owned o0(rans8_uncompress_o0(data, n, &sz0));
    Owned o1(rans8_uncompress_o1(data, n, &sz1));
    if (n <= 8) FUZZ_CHECK(!any && !o0 && !o1, "streams of 8 bytes or fewer are refused");
    if (any) FUZZ_CHECK(sz == raw, "the result has the declared raw length");
    if (o0) FUZZ_CHECK(sz0 == raw && data[0] == 0, "order-0 streams have order byte 0");
    if (o1) FUZZ_CHECK(sz1 == raw && data[0] == 1, "order-1 streams have order byte 1");
    if (n > 8) {
        const Owned &chosen = data[0] == 0 ? o0 : o1;
        const uint32_t csz = data[0] == 0 ? sz0 : sz1;
        FUZZ_CHECK((any != nullptr) == (chosen != nullptr), "the dispatcher picks by the order byte");
        if (any) FUZZ_CHECK(same_bytes(any.get(), sz, chosen.get(), csz), "the same decoder runs");
    }
    return 0;
}
