// The input and the output of a program that reads one file (or standard
// input) and writes one (or standard output), opened with the care of a file
// compressor: every refusal happens before the output is opened, so nothing
// that exists is emptied by mistake, and every failure is one line on
// standard error naming the file and the system's reason, as perror prints it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tool {

// The name a stream is reported under: its file name, or "stdin" / "stdout".
inline const char *input_label(const char *name) { return name ? name : "stdin"; }
inline const char *output_label(const char *name) { return name ? name : "stdout"; }

// "<label>: <system message for err>" on standard error.
void report_system_error(const char *label, int err);

// Opens the named input for binary reading, or returns standard input for a
// null name.  A directory is refused ("<name>: Is a directory", the system's
// words for EISDIR), since reading one fails on some systems and yields
// nothing on others.  Returns null after reporting.
std::FILE *open_input(const char *name);

// Opens the output for binary writing: the named file ("wb"), or standard
// output for a null name.  Refused, before anything is opened or truncated:
//  - an output that is the input's own file (the same file identity, whatever
//    the names: a link, another spelling), as writing would destroy the input
//    ("<out>: is the input file (<in>); not overwritten");
//  - with `binary`, an output that is a terminal ("<out>: binary data not
//    written to a terminal; name an output file or redirect the output"),
//    checked on the opened stream, so a named terminal is refused as well.
// Returns null after reporting.
std::FILE *open_output(const char *name, std::FILE *in, const char *in_name, bool binary);

// Creates a new file that did not exist, named `stem` followed by
// kRandomNameLength random characters, each a digit or a lower-case letter
// (a file compressor's temporary beside its final name), open for binary
// writing.  Returns null (errno set) when no such file could be made; `name`
// receives the path used.
constexpr size_t kRandomNameLength = 6;
std::FILE *create_exclusive(const std::string &stem, std::string &name);

// Closes a named output and reports a failure to complete it (a full disk
// reports here when the last buffer goes out); standard output is flushed
// and left open.  Returns false after reporting.
bool finish_output(std::FILE *out, const char *name);

// fread() that tells an end of file from a read error: returns the bytes
// read, and sets `failed` (after reporting "<label>: <reason>") when the
// read stopped on an error rather than at the end.
size_t read_some(std::FILE *f, void *p, size_t n, const char *label, bool &failed);

// Bytes per microsecond, which is MB/s (10^6 bytes per second).  An elapsed
// time of zero (a clock that did not advance over a tiny run) or below zero
// (a clock set back) gives 0.0: no figure can be measured, and 0.0 says so
// where a division would print inf or nan.
inline double mb_per_s(double bytes, long long elapsed_us) {
    return elapsed_us > 0 ? bytes / double(elapsed_us) : 0.0;
}

}  // namespace tool
