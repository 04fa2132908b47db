// Round trips through the FASTQ base coder.  The fuzz input carves a level
// byte, a read-length byte (0: one read of everything), a form byte and the
// bases: the rest of the input as it is (form bit 0 clear) or turned into
// mostly A, C, G, T with some N and lower case (bit 0 set), which is what
// the model and the run lists see in real reads.  Encoding into exactly the
// bound must succeed, and the decode (from an exact-size buffer) must give
// the bases back.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fastq/bases.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzsupport::Carver c(data, size);
    const int level = 1 + c.u8() % 9;
    const uint32_t read_len = c.u8();
    const uint8_t form = c.u8();
    std::vector<uint8_t> bases(c.rest(), c.rest() + c.rest_size());
    if (form & 1) {
        for (uint8_t &b : bases) b = b >= 0xF8 ? 'N' : (b >= 0xF0 ? "acgt"[b & 3] : "ACGT"[b & 3]);
    }
    std::vector<uint32_t> lengths;
    for (size_t i = 0; i < bases.size();) {
        const size_t len = read_len == 0 ? bases.size() - i : std::min<size_t>(read_len, bases.size() - i);
        lengths.push_back(uint32_t(len));
        i += len;
    }
    if (form & 2) lengths.push_back(0);  // an empty read at the end
    using namespace tessaloom::fastq;
    const size_t bound = bases_bound(bases.size(), lengths.size());
    fuzzsupport::ExactBuffer coded(bound);
    const size_t n = encode_bases(bases.data(), bases.size(), lengths.data(), lengths.size(), level, coded.data(),
                                  bound);
    FUZZ_CHECK(n > 0 && n <= bound, "the bound is enough");
    fuzzsupport::ExactBuffer in(coded.data(), n);
    fuzzsupport::ExactBuffer out(bases.size());
    FUZZ_CHECK(decode_bases(in.data(), n, lengths.data(), lengths.size(), bases.size(), out.data()),
               "a coded stream decodes");
    FUZZ_CHECK(fuzzsupport::same_bytes(out.data(), bases.size(), bases.data(), bases.size()), "round trip");
    return 0;
}
