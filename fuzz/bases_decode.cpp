// Hostile streams into the FASTQ base decoder.  The fuzz input carves the
// reads first: a count byte (up to 64 reads), one 16-bit length per read
// (the total held to kMaxDecoded), then the stream.  The decoder reads the
// stream from an exact-size buffer and writes an exact-size output; an
// accepted stream must decode the same way twice.
#include <cstdint>
#include <vector>

#include "fastq/bases.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzsupport::Carver c(data, size);
    const size_t count = c.u8() % 65;
    std::vector<uint32_t> lengths(count);
    size_t total = 0;
    for (uint32_t &len : lengths) {
        len = c.u16();
        if (len > fuzzsupport::kMaxDecoded - total) len = uint32_t(fuzzsupport::kMaxDecoded - total);
        total += len;
    }
    fuzzsupport::ExactBuffer in(c.rest(), c.rest_size());
    fuzzsupport::ExactBuffer out(total);
    const bool ok = tessaloom::fastq::decode_bases(in.data(), in.size(), lengths.data(), count, total, out.data());
    if (ok) {
        fuzzsupport::ExactBuffer again(total);
        FUZZ_CHECK(tessaloom::fastq::decode_bases(in.data(), in.size(), lengths.data(), count, total, again.data()),
                   "an accepted stream is accepted again");
        FUZZ_CHECK(fuzzsupport::same_bytes(out.data(), total, again.data(), total), "decoding is deterministic");
    }
    return 0;
}
