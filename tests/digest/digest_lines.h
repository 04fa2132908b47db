// The stream digest's pieces, shared by the digest program (stream_digest.cpp)
// and the stream-hash test (test_stream_hashes.cpp): the generated inputs, the
// corpus inputs and the lines that name every stream the encoders write for
// one input.
//
// A line is `codec flags cpu input length hash`: flags as 8 hex digits, the
// processor mask as 4, the stream's length and its FNV-1a 64-bit hash as 16
// hex digits, followed by " DECODE-MISMATCH" when the stream did not decode
// back to its input (a stream the encoder refused reads
// `codec flags cpu input ENCODE-FAILED`).  Two builds whose encoders write
// the same bytes give the same lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace digest {

using Bytes = std::vector<uint8_t>;

struct Input {
    std::string name;  // gen/<shape>_<size>, or the corpus path (orig/..., derived/...)
    Bytes bytes;
};

uint64_t fnv1a64(const uint8_t *p, size_t n);

// The generated inputs: empty, one byte, and five shapes at each of a fixed
// list of sizes, from portable integer arithmetic only.
std::vector<Input> generated_inputs();

// Every file of <dir>/orig and <dir>/derived in name order (none when the
// folder is missing).
void add_corpus_inputs(const std::string &dir, std::vector<Input> &v);
// One corpus file by its name under dir; false when it cannot be read.
bool read_corpus_input(const std::string &dir, const std::string &name, Input &in);

// Encodes the input with every codec, flag set and processor mask, decodes
// each stream back, and hands every line to `emit` in a fixed order; returns
// the number of streams that failed (refused or not decoded back).  Leaves
// the processor masks at their defaults.
int digest_input(const Input &in, const std::function<void(const std::string &)> &emit);

}  // namespace digest
