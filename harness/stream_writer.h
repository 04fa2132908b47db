// Writers of valid random streams, made from the stream descriptions in
// docs/formats/ and from nothing in codec/: a second, independent author of
// every format, so that the decoders meet streams that no encoder of ours
// would write (tables with one symbol or all 256, a symbol owning all but a
// few slots, order-1 rows of every shape, alphabet runs cut anywhere, states
// at both ends of their range, words in every place the rules allow).
//
// Each writer draws the decoded bytes, then the tables (every byte that
// occurs gets a slot, other symbols may too), then codes the bytes
// backwards, lane by lane, from the state every decoder must end in; at each
// step it picks at random among the renormalisations that the decoder's rule
// undoes exactly (see harness/lane_writer.cpp).  A stream is valid by
// construction and decodes to `decoded`.
//
// All randomness comes from StreamRng, whose sequence is the same on every
// platform, so a seed names the same stream everywhere.
#pragma once

#include <cstdint>
#include <vector>

namespace harness {

// splitmix64: small, fast, and defined by its arithmetic alone.
class StreamRng {
public:
    explicit StreamRng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n) for n >= 1 (the bias of a 64-bit modulus is far
    // below anything a test could see).
    uint32_t below(uint64_t n) { return uint32_t(next() % n); }
    // Uniform in [lo, hi].
    uint32_t range(uint32_t lo, uint32_t hi) { return lo + below(uint64_t(hi) - lo + 1); }
    bool chance(uint32_t one_in) { return below(one_in) == 0; }

private:
    uint64_t s_;
};

struct WrittenStream {
    std::vector<uint8_t> bytes;    // the stream
    std::vector<uint8_t> decoded;  // what it decodes to
};

// The kinds of 4x16 stream; the flags bits that a kind leaves open (the
// carried bit, the order-1 table's precision and compression, stored
// payloads, empty payloads) are drawn per stream.
struct Rans16Kind {
    bool order1 = false;
    bool wide = false;     // 32 interleaved states
    bool pack = false;     // packing section (values 1..16, or "not packed")
    bool rle = false;      // run-length section, metadata stored or coded
    bool striped = false;  // striped stream of such columns
};

// A 4x16 container stream of the given kind decoding to at most max_len
// bytes.
WrittenStream write_rans16(StreamRng &rng, const Rans16Kind &kind, uint32_t max_len);

// A bare 4x16 kernel block (the payload the container's flags select) and
// its decoded bytes, for the kernel decoders.
WrittenStream write_rans16_block(StreamRng &rng, bool order1, bool wide, uint32_t max_len);

// A 4x8 stream (order byte, lengths, table, states, bytes).
WrittenStream write_rans8(StreamRng &rng, int order, uint32_t max_len);

// An early 32-way stream; the order is not recorded in it.
WrittenStream write_rans32(StreamRng &rng, int order, uint32_t max_len);

// An adaptive arithmetic container stream (flags, length, packing section,
// payload) with the given order coder, with or without run-length coders.
WrittenStream write_range(StreamRng &rng, int order, bool rle, uint32_t max_len);

// Random bytes of a random shape (one value, a few values, runs, all 256,
// skewed), n of them.
std::vector<uint8_t> random_data(StreamRng &rng, uint32_t n);

// A length in [0, max_len], small ones and boundary-near ones favoured.
uint32_t random_length(StreamRng &rng, uint32_t max_len);

}  // namespace harness
