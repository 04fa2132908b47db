// Numbers on a command line, read strictly: the whole text must be one
// number, and the number must lie in the range the caller allows.  A value
// such as "abc", "12x", "" or " 5" is refused rather than read as 0 or 12
// (what atoi and a bare strtol would give), and "-5" is refused where only
// non-negative values make sense rather than wrapping to a huge unsigned one.
#pragma once

#include <cstdint>

namespace tool {

enum class NumberStatus { ok, not_a_number, out_of_range };

inline constexpr int decimal_or_hex = 1;

// Bases: 0 lets the prefix decide (0x or 0X hexadecimal, a leading 0 octal,
// else decimal), as strtol does; 10 takes decimal digits only;
// decimal_or_hex is 0 without the octal rule (a leading 0 is one more decimal
// digit), for counts and sizes, where "010" means ten to everyone.  No '+', no
// blanks.  The value is computed
// exactly (no wrap-around) and compared with [min, max].  A '-' may lead any
// number; with a non-negative `min` a negative number is out of range.
//
// parse_integer() needs the number to fill the whole text.
NumberStatus parse_integer(const char *text, int base, long long min, long long max, long long &value);

// parse_integer_prefix() reads the number at the start of the text and sets
// `end` just behind it, for forms with a suffix ("0x89.2"); at least one digit
// must be there.
NumberStatus parse_integer_prefix(const char *text, int base, long long min, long long max,
                                  long long &value, const char *&end);

// 64-bit counts: the same rules with no sign at all (a '-' makes the text no
// number: there is no negative to be out of range of), every value up to
// 2^64 - 1 exact, compared with [min, max].
NumberStatus parse_unsigned(const char *text, int base, uint64_t min, uint64_t max, uint64_t &value);

// A size in bytes: a decimal_or_hex number, the decimal one with an optional
// unit K, M or G (either case; powers of 1024) that may be followed by "B"
// or "iB": 4M, 512KiB, 2gB, 1048576.  A hexadecimal number takes no unit
// ("0x1B" is 27 bytes).  The bytes must fit 64 bits and lie in [min, max].
NumberStatus parse_size(const char *text, uint64_t min, uint64_t max, uint64_t &value);

// "not a number" or "out of range", for messages.
const char *describe(NumberStatus status);

}  // namespace tool
