// Name sets for the read-name coder's tests, and calls that place every
// buffer the decoder touches against a guard page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace namestest {

using Bytes = std::vector<uint8_t>;

struct NameSet {
    std::string label;
    std::vector<std::string> names;
};

// The coder's view of a name set: the names back to back, and each length.
struct Joined {
    Bytes text;
    std::vector<uint32_t> lengths;
    bool operator==(const Joined &) const = default;
};

Joined join(const std::vector<std::string> &names);

// The names of a file of one name per line (empty when it is missing).
std::vector<std::string> read_lines(const std::string &corpus_name);

// The encoder's stream, from an output of exactly names_bound() bytes
// against a guard page; empty when the encoder refused.
Bytes encode(const Joined &j);

// Decodes a stream held against a guard page into a text of exactly
// text_size bytes and lengths of exactly `count` entries, each against a
// guard page too; nullopt when refused.
std::optional<Joined> decode(const Bytes &stream, size_t count, size_t text_size);

// The generated sets: every shape of name the coder must keep exactly.
std::vector<NameSet> generated_sets();

}  // namespace namestest
