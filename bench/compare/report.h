// Printing the comparison: one Markdown table per input file, and the
// speed targets judged over the files they are set for.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "measure.h"

namespace compare {

struct RowResult {
    std::string name;    // the entry's name
    std::string family;  // the entry's family
    Measured m;
};

struct FileResult {
    std::string name;  // as given, or relative to the corpus folder
    size_t bytes = 0;
    size_t blocks = 0;
    std::vector<RowResult> rows;

    // The row of that name, or null when it was not measured or failed.
    const Measured *find(const std::string &row) const;
};

// The table of one file: ratio, encode and decode MB/s of every row, and
// each figure relative to memcpy and to zlib's Huffman coder.
void print_file(std::FILE *out, const FileResult &f);

// Every row summed over all files and over the full-resolution quality
// files, and the speed ratios of the 4x16 kernels to the peers (rows
// absent from the run are left out).
void print_totals(std::FILE *out, const std::vector<FileResult> &files);

// The speed targets of the 4x16 kernels, judged on the files they are set
// for (full-resolution quality scores, English text); prints nothing when
// none of those files was measured.
void print_targets(std::FILE *out, const std::vector<FileResult> &files);

}  // namespace compare
