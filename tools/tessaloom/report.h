// What tessaloom tells about a run: the progress line on a terminal, and
// the listing of -l (one line per file, or with -v each block).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "pipeline.h"
#include "platform.h"

namespace tsl {

// Progress on standard error, at most every 0.2 s, only when `on` (the
// caller's: a terminal, not -q); the line is cleared at the end.  With the
// input's size known (`input_size` > 0, a regular file) it starts with the
// share of the input consumed: raw bytes when `raw_input` (compressing),
// framed bytes otherwise.
class Progress {
public:
    Progress(bool on, std::string name, uint64_t input_size, bool raw_input);
    ~Progress();
    void operator()(const Totals &t);

private:
    bool on_;
    std::string name_;
    uint64_t size_;  // 0: unknown
    bool raw_input_;
    platform::TickClock clock_ = nullptr;
    uint64_t start_ = 0, last_ = 0;
    bool shown_ = false;
};

// -l on standard output.  Without `verbose`, as zstd -l: a heading, then one
// line per file (blocks, framed and raw sizes, ratio, the codecs used,
// name) and a total line when there was more than one file.  With
// `verbose`, each file's blocks (offset, codec and flags, sizes, ratio),
// its totals and its blocks per codec choice.
class Listing {
public:
    explicit Listing(bool verbose) : verbose_(verbose) {}
    // Starts a file; the returned callback takes its blocks.
    ListFn begin(const std::string &name);
    // Ends the file begun last, listed in full (not after a failure).
    void end(const std::string &name, const Totals &t);
    // After the last file.
    void finish();

private:
    bool verbose_;
    bool headed_ = false;
    std::map<std::string, uint64_t> specs_;  // this file: blocks per choice
    std::set<std::string> codecs_;           // this file: codec names
    int files_ = 0;
    Totals all_;
};

}  // namespace tsl
