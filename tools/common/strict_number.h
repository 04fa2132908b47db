// Numbers on a command line, read strictly: the whole text must be one
// number, and the number must lie in the range the caller allows.  A value
// such as "abc", "12x", "" or " 5" is refused rather than read as 0 or 12
// (what atoi and a bare strtol would give), and "-5" is refused where only
// non-negative values make sense rather than wrapping to a huge unsigned one.
#pragma once

namespace tool {

enum class NumberStatus { ok, not_a_number, out_of_range };

// Bases: 0 lets the prefix decide (0x or 0X hexadecimal, a leading 0 octal,
// else decimal), as strtol does; 10 takes decimal digits only.  No '+', no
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

// "not a number" or "out of range", for messages.
const char *describe(NumberStatus status);

}  // namespace tool
