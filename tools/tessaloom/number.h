// Strict number parsing for the command line.
#pragma once

#include <cstdint>
#include <string>

namespace tsl {

// A decimal or 0x/0X-prefixed hexadecimal number made of digits only (no
// sign, no space, nothing after it) that fits 64 bits.
bool parse_unsigned(const std::string &text, uint64_t &value);

// A size: a number with an optional suffix K, M or G (powers of 1024, an
// optional trailing "iB" or "B"), e.g. 4M, 512KiB, 1048576.
bool parse_size(const std::string &text, uint64_t &value);

}  // namespace tsl
