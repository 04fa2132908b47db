// Finding the command inside cmd_timer's own command line.
#pragma once

namespace cmd_timer {

// A blank separates the program name from the command: the C0 control
// characters (0x01 to 0x1F) and the space.  Bytes from 0x80 up are the first
// bytes of non-ASCII characters, not blanks, so a command that starts with one
// keeps it.  The terminating zero byte counts as blank too, which no scan below
// relies on: each stops at it explicitly.
inline bool is_blank(char c) { return (unsigned char)c <= 0x20; }

// The command part of a raw command line: what follows the program name and
// the blanks after it.  A program name in double quotes ends at the next
// double quote (spaces inside are part of it), and the blanks after it are
// skipped only when one follows right away; an unquoted name ends at the first
// space.  Returns a pointer into `line`, at its terminating zero when there is
// no command (a name without a following space, an unclosed quote).
const char *extract_command(const char *line);

}  // namespace cmd_timer
