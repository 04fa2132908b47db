#ifndef _WIN32
#include "platform.h"

#include <sys/time.h>

namespace platform {

WallTime wall_clock() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return {long(tv.tv_sec), long(tv.tv_usec)};
}

void set_binary_mode(std::FILE *) {}

}  // namespace platform
#endif
