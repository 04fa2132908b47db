#include "block_reader.h"

#include <tessaloom/fastq.h>

#include <algorithm>
#include <cstring>

namespace tsl {

bool starts_with_fastq(const uint8_t *p, size_t n, bool at_end) {
    return fastq_whole_records(p, n, at_end) > 0;
}

bool BlockReader::fill(size_t want) {
    if (start_ > 0) {
        buf_.erase(buf_.begin(), buf_.begin() + long(start_));
        start_ = 0;
    }
    while (!end_ && buf_.size() < want) {
        const size_t at = buf_.size();
        buf_.resize(want);
        const size_t got = std::fread(buf_.data() + at, 1, want - at, in_);
        buf_.resize(at + got);
        if (got < want - at) {
            end_ = true;
            if (std::ferror(in_)) return false;
        }
    }
    return true;
}

bool BlockReader::next(std::vector<uint8_t> &raw, uint32_t block_size, bool records) {
    if (!fill(block_size)) return false;
    const uint8_t *p = data();
    const size_t take = std::min(size(), size_t(block_size));
    const bool last = end_ && take == size();
    size_t cut = take;
    if (records && take > 0) {
        cut = fastq_whole_records(p, take, last);
        if (cut == 0) {
            cut = take;
            for (size_t i = 1; i < take; ++i) {
                if (p[i - 1] != '\n' || p[i] != '@') continue;
                if (fastq_whole_records(p + i, take - i, last) > 0) {
                    cut = i;
                    break;
                }
            }
        }
    }
    raw.assign(p, p + cut);
    start_ += cut;
    return true;
}

}  // namespace tsl
