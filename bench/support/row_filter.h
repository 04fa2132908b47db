// The benchmarks' row filter: a row is kept when the filter is empty, or
// when its name or family contains any of the filter's comma-separated
// texts.  Header-only: every benchmark is a program of its own.
#pragma once

#include <algorithm>
#include <string>

namespace benchsupport {

inline bool row_wanted(const std::string &filter, const std::string &name,
                       const std::string &family = std::string()) {
    if (filter.empty()) return true;
    for (size_t at = 0; at <= filter.size();) {
        const size_t comma = std::min(filter.find(',', at), filter.size());
        const std::string part = filter.substr(at, comma - at);
        if (!part.empty() &&
            (name.find(part) != std::string::npos || family.find(part) != std::string::npos))
            return true;
        at = comma + 1;
    }
    return false;
}

}  // namespace benchsupport
