// rans16_bench: the command-line program of the 4x16 codec.
//
// It encodes a file (or standard input) as length-prefixed block records or as
// one whole buffer, decodes such output back, or runs an in-memory round trip
// that times both directions over 10 passes and reports every block that does
// not come back unchanged.  Measurements and diagnostics go to standard
// error; only encoded or decoded bytes go to the output.  Exit status 0 on
// success, 1 on any failure, each failure one line on standard error.
//
// The program uses the public header tessaloom/rans16.h and nothing else of
// the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace rans16_bench {

// The largest block of the record format and of test mode.
constexpr uint32_t BLOCK_SIZE = 1062928;

// The longest record block-mode decoding accepts: the worst-case stream of a
// full block under any flags (longer than BLOCK_SIZE, since data that do not
// shrink are stored behind a small header).
uint32_t max_record_length();

// What the command line asked for.
struct Options {
    int flags = 0;           // encoder flags, passed unchanged to the codec
    bool decode = false;     // -d
    bool test = false;       // -t
    bool raw = false;        // -r
    const char *in_name = nullptr;   // first operand, or null for standard input
    const char *out_name = nullptr;  // second operand, or null for standard output
};

// Parses argv with the short-option string "o:dtrc:hV" (and --help,
// --version).  -o echoes its value ("order=%X\n") on standard error; -c calls
// rans16_set_cpu() at once.  Returns -1 to go on, or the exit status to end
// with: 0 after -h (usage on standard output) or -V (codec_version()), 1
// after an unknown option or a missing value (usage on standard error), a
// value that is not a number in range, or flags the chosen mode cannot
// decode again (FLAG_NOSIZE when encoding records or a raw stream).
int parse_options(int argc, char **argv, Options &opt);

// Reads `-o` text strictly: an integer from 0 to INT_MAX in the base its
// prefix gives (0x hexadecimal, leading 0 octal, else decimal); a "." behind
// it adds 256 times the decimal number that follows (0 to 255), so "0x89.2"
// is flags 0x89 with 2 stripes = 0x289.  Anything else in the text is
// refused with a message on standard error (false).
bool parse_flags_value(const char *text, int &flags);

// Buffers from malloc(), released with free().
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t[], FreeDeleter>;

// The whole of f in one buffer: the capacity grows to BLOCK_SIZE first and
// doubles afterwards whenever less than BLOCK_SIZE bytes of room remain, and
// each read asks for BLOCK_SIZE bytes.  An empty input gives a non-null
// buffer and size 0.  Returns false when memory runs out.
// A read error is reported with the input's name and also gives false.
bool read_whole_file(const Options &opt, std::FILE *f, Bytes &data, size_t &size);

// Writes n bytes; false on a write error (the caller reports it).
bool write_all(std::FILE *f, const void *p, size_t n);

// fread() of up to n bytes from the input; a read error (as opposed to the
// end of the input) is reported with the input's name and sets `failed`.
size_t read_input(const Options &opt, std::FILE *in, void *p, size_t n, bool &failed);

// The three modes.  Each returns the exit status.
int run_blocks_encode(const Options &opt, std::FILE *in, std::FILE *out);
int run_blocks_decode(const Options &opt, std::FILE *in, std::FILE *out);
int run_raw(const Options &opt, std::FILE *in, std::FILE *out);
int run_test(const Options &opt, std::FILE *in);

// Reports a failed write of the output the way a failed open is reported
// (the output's name, then the system's message) and returns status 1.
int report_write_error(const Options &opt);

// "Took %ld microseconds, %5.1f MB/s\n" for `bytes` over the elapsed time;
// the speed is 0.0 when no time elapsed.
void print_took(int elapsed_us, double bytes);

}  // namespace rans16_bench
