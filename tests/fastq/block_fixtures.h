// Helpers of the FASTQ block tests: coding and checked decoding (inputs and
// outputs against guard pages), generated record sets and the corpus files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace blocktest {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string &s);

// The coded block, or empty when encode_fastq_block() refuses.
Bytes encode(const Bytes &text, int level = 5);

// The decoded text, the coded block read from against a guard page and the
// text written against another; nullopt when the decoder refuses.
std::optional<Bytes> decode(const Bytes &coded, size_t raw_size);

// Shapes of generated records.
struct Shape {
    size_t records = 50;
    uint32_t min_len = 100, max_len = 100;
    bool crlf = false;         // every record CRLF
    bool mixed_crlf = false;   // every third record CRLF
    bool plus_name = false;    // every '+' line repeats the name
    bool mixed_plus = false;   // every other '+' line repeats the name
    bool lower = false;        // some bases in lower case
    bool final_eol = true;
    uint32_t seed = 1;
};

// Reads sampled from one random genome (so the base model finds overlaps)
// with a few errors and N, Illumina-like names and qualities.
Bytes generate(const Shape &shape);

// A FASTQ file of the corpus, decompressed (gzip -dc); empty when the
// corpus or gzip is missing (always on Windows).
Bytes corpus_fastq(const std::string &name);

// The FASTQ files of the corpus (orig/*.f*q.gz names).
std::vector<std::string> corpus_fastq_names();

}  // namespace blocktest
