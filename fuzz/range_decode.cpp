// Hostile streams into the adaptive arithmetic decoder: the whole fuzz input
// is the stream (shared container properties, support/container_decode.h).
#include <cstdint>

#include "support/container_decode.h"
#include "tessaloom/range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzsupport::check_container_decode({range_uncompress_into, range_uncompress, true}, data, size);
    return 0;
}
