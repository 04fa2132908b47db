#include "frame/records.h"

#include "fastq/block.h"

namespace tessaloom::frame {

size_t fastq_block_cut(const uint8_t *p, size_t n, bool at_end) {
    const size_t whole = fastq::fastq_whole_records(p, n, at_end);
    if (whole > 0) return whole;
    // A record starts a line with '@'; the first such line from which
    // whole records follow ends the stretch that is not records.
    for (size_t i = 1; i < n; ++i) {
        if (p[i - 1] != '\n' || p[i] != '@') continue;
        if (fastq::fastq_whole_records(p + i, n - i, at_end) > 0) return i;
    }
    return n;
}

bool starts_with_fastq(const uint8_t *p, size_t n, bool at_end) {
    return fastq::fastq_whole_records(p, n, at_end) > 0;
}

}  // namespace tessaloom::frame
