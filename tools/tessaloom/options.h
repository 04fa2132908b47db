// The tessaloom command line, parsed into settings (no side effects).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline.h"
#include "codec_choice.h"

namespace tsl {

enum class Mode { compress, decompress, test, list };

struct Options {
    Mode mode = Mode::compress;
    bool to_stdout = false;     // -c
    bool remove_input = false;  // --rm (-k, the default, keeps it)
    bool force = false;         // -f
    bool recursive = false;     // -r
    std::string output;         // -o FILE (one input); empty: the usual name
    int threads = 0;            // -T; 0: one per processor
    uint32_t block_size = TESSALOOM_FRAME_DEFAULT_BLOCK_SIZE;
    bool block_size_set = false;        // -B given
    Format format = Format::automatic;  // --format
    bool automatic = true;      // --codec auto
    Spec spec;                  // --codec rans16:F | range:F | stored
    int level = kDefaultLevel;  // -1 .. -9, --fast, --best (with --codec: no effect)
    uint64_t memory_limit = 0;  // --memory; 0: the default (default_memory_limit)
    int verbosity = 1;          // 0 quiet, 1 normal, 2 verbose
    bool help = false, version = false;
    std::vector<std::string> files;  // "-" is standard input; empty means standard input
};

// Parses argv[1..argc).  Returns an empty text, or the usage error.
std::string parse_options(int argc, const char *const *argv, Options &o);

// The decoding memory limit without --memory: 1 GiB, or more when the
// default block size on `processors` threads needs more, so that files of
// the default settings always decode on every processor.
uint64_t default_memory_limit(int processors);

// The text of -h.
const char *usage_text();

}  // namespace tsl
