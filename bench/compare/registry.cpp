#include "codec_entry.h"

namespace compare {

std::vector<CodecEntry> &registry() {
    static std::vector<CodecEntry> entries;
    return entries;
}

}  // namespace compare
