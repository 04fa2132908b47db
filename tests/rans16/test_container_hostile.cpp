// Hostile streams: every prefix of a few streams, and random byte changes.
// The input sits against a guard page; the decoder may fail or return some
// output, but must stay inside its buffers (checked under the sanitizers).
#include "support/rans16_container.h"

using namespace rans16_test;

namespace {

std::vector<Bytes> sample_streams() {
    std::vector<Bytes> s;
    const Bytes text = markov_bytes(3000, 1);
    const Bytes quals = runs_of(3000, 2, 6, 5);
    s.push_back(encode(text, 0x00));
    s.push_back(encode(text, 0x01));
    s.push_back(encode(quals, 0xC1));
    s.push_back(encode(quals, 0xC5));
    s.push_back(encode(quals, 0x45));
    s.push_back(encode(text, striped(0x4D, 3)));
    s.push_back(encode(Bytes(500, 3), 0x80));
    s.push_back(encode(random_bytes(300, 3, 4), 0x80));
    s.push_back(encode(random_bytes(300, 4), 0x20));
    return s;
}

// Decodes allocating and into a caller buffer; the result itself is not
// judged, only that the decoder comes back.
void probe(const Bytes &stream, uint32_t len) {
    (void)decode(stream);
    (void)decode(stream, len);
    (void)decode(stream, len + 1);
}

TEST(Rans16ContainerHostile, EveryTruncation) {
    for (const Bytes &s : sample_streams()) {
        const uint32_t len = 3000;
        for (size_t cut = 0; cut < s.size(); cut++) probe(Bytes(s.begin(), s.begin() + cut), len);
    }
}

TEST(Rans16ContainerHostile, RandomByteChanges) {
    std::mt19937 rng(99);
    for (const Bytes &s : sample_streams()) {
        for (int trial = 0; trial < 400; trial++) {
            Bytes m = s;
            const int changes = 1 + int(rng() % 3);
            for (int k = 0; k < changes; k++) {
                // Favour the headers, where every byte steers the decoder.
                const size_t span = rng() % 2 ? std::min<size_t>(m.size(), 24) : m.size();
                m[rng() % span] = uint8_t(rng());
            }
            probe(m, 3000);
        }
    }
}

// Streams made only of header fields that claim a great deal.
TEST(Rans16ContainerHostile, ForgedHeaders) {
    const Bytes forged[] = {
        {0x08},
        {0x08, 0x05},
        {0x08, 0x05, 0x00},
        {0x08, 0x05, 0x02, 0x01},
        {0x08, 0x05, 0x02, 0x01, 0x00, 0x30},
        {0x08, 0x05, 0x02, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x30},
        {0x08, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x01, 0x30},
        {0x40, 0x05, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x05},
        {0x40, 0x05, 0x8F, 0xFF, 0xFF, 0xFF, 0x7E, 0x05, 0x03},
        {0x40, 0x05, 0x06, 0x05, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F},
        {0x80, 0x05, 0x10, 0x01},
        {0x80, 0x05, 0x02, 0x01, 0x02, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F},
        {0xC0, 0x05, 0x00, 0x05, 0x03, 0x02, 0x01, 0x61, 0x03},
        {0x24, 0x05, 0x01},
        {0x21, 0x05, 0x01},
        {0x01, 0x08, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x05, 0x08, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Bytes &f : forged) probe(f, 5);
}

}  // namespace
