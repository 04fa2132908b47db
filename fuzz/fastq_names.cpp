// Hostile read-name streams (codec/fastq/names.h): a 16-bit name count and
// a 32-bit text size (little-endian; the size taken modulo kMaxDecoded + 1)
// carved from the front, the rest is the stream.  The decoder writes into
// exact-size buffers and, when it accepts, must give names whose lengths add
// up to the text size.  Then the same rest, cut at its newlines, is a set of
// names that must come back exactly through encoder and decoder.
#include <cstdint>
#include <vector>

#include "fastq/names.h"
#include "support/fuzz_support.h"

using tessaloom::fastq::decode_names;
using tessaloom::fastq::encode_names;
using tessaloom::fastq::names_bound;

namespace {

void hostile(const uint8_t *in, size_t n, size_t count, size_t text_size) {
    fuzzsupport::ExactBuffer stream(in, n), text(text_size), lengths(count * sizeof(uint32_t));
    auto *len = reinterpret_cast<uint32_t *>(lengths.data());
    if (!decode_names(stream.data(), n, count, text_size, text.data(), len)) return;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += len[i];
    FUZZ_CHECK(total == text_size, "accepted names must fill the text exactly");
}

void round_trip(const uint8_t *in, size_t n) {
    std::vector<uint32_t> cuts;
    std::vector<uint8_t> text;
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && in[i] != '\n') continue;
        cuts.push_back(uint32_t(i - start));
        text.insert(text.end(), in + start, in + i);
        start = i + 1;
    }
    const size_t cap = names_bound(text.size(), cuts.size());
    fuzzsupport::ExactBuffer coded(cap);
    const size_t got = encode_names(text.data(), cuts.data(), cuts.size(), coded.data(), cap);
    FUZZ_CHECK(got != 0 && got <= cap, "names must encode within their bound");
    fuzzsupport::ExactBuffer back(text.size()), lengths(cuts.size() * sizeof(uint32_t));
    auto *len = reinterpret_cast<uint32_t *>(lengths.data());
    FUZZ_CHECK(decode_names(coded.data(), got, cuts.size(), text.size(), back.data(), len), "own stream refused");
    FUZZ_CHECK(fuzzsupport::same_bytes(back.data(), text.size(), text.data(), text.size()), "text differs");
    FUZZ_CHECK(fuzzsupport::same_bytes(lengths.data(), lengths.size(), reinterpret_cast<const uint8_t *>(cuts.data()),
                                       cuts.size() * sizeof(uint32_t)),
               "lengths differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzsupport::Carver c(data, size);
    const size_t count = c.u16();
    const size_t text_size = c.u32() % (fuzzsupport::kMaxDecoded + 1);
    hostile(c.rest(), c.rest_size(), count, text_size);
    round_trip(c.rest(), c.rest_size());
    return 0;
}
