// Hostile FASTQ blocks (codec/fastq/block.h): a 32-bit raw size
// (little-endian, taken modulo kMaxDecoded + 1) carved from the front, the
// rest is the coded block, decoded into an exact-size buffer.  Then the
// same rest as text: cut into whole records, and every cut coded at a level
// carved from the input must come back exactly; a text that is whole
// records from end to end must be taken.
#include <cstdint>

#include "fastq/block.h"
#include "support/fuzz_support.h"

using namespace tessaloom::fastq;

namespace {

void hostile(const uint8_t *in, size_t n, size_t raw_size) {
    fuzzsupport::ExactBuffer block(in, n), out(raw_size);
    decode_fastq_block(block.data(), n, out.data(), raw_size);
}

void round_trip(const uint8_t *in, size_t n, int level) {
    const size_t whole = fastq_whole_records(in, n, true);
    FUZZ_CHECK(whole <= n, "whole records within the text");
    if (whole == 0) return;
    fuzzsupport::ExactBuffer text(in, whole);
    const size_t cap = fastq_block_bound(whole);
    fuzzsupport::ExactBuffer coded(cap);
    const size_t got = encode_fastq_block(text.data(), whole, level, coded.data(), cap);
    FUZZ_CHECK(got != 0 && got <= cap, "whole records must be taken within the bound");
    fuzzsupport::ExactBuffer back(whole);
    FUZZ_CHECK(decode_fastq_block(coded.data(), got, back.data(), whole), "own block refused");
    FUZZ_CHECK(fuzzsupport::same_bytes(back.data(), whole, text.data(), whole), "text differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzsupport::Carver c(data, size);
    const size_t raw_size = c.u32() % (fuzzsupport::kMaxDecoded + 1);
    hostile(c.rest(), c.rest_size(), raw_size);
    round_trip(c.rest(), c.rest_size(), 1 + int(raw_size % 9));
    return 0;
}
