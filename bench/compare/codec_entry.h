// The comparison benchmark's view of a codec: one entry per codec variant,
// registered from the file that knows it (entries_*.cpp), so each codec adds
// its rows without touching the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace compare {

struct CodecEntry {
    std::string name;    // shown in the table, e.g. "rans16 o0 avx2"
    std::string family;  // groups rows, e.g. "rans16 kernels", "container", "zlib"
    // Worst-case encoded size for n input bytes.
    std::function<size_t(size_t n)> bound;
    // Encodes n bytes into out (capacity cap); returns the encoded size, 0 on failure.
    std::function<size_t(const uint8_t *in, size_t n, uint8_t *out, size_t cap)> encode;
    // Decodes an encoded block back into exactly n bytes at out; false on failure.
    std::function<bool(const uint8_t *in, size_t in_size, uint8_t *out, size_t n)> decode;
    // False when this processor cannot run the variant (the row is skipped).
    std::function<bool()> available = [] { return true; };
};

std::vector<CodecEntry> &registry();

struct Register {
    explicit Register(CodecEntry e) { registry().push_back(std::move(e)); }
};

}  // namespace compare
