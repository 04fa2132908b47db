#ifdef _WIN32
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

// FILETIME counts 100-ns units since 1601-01-01; the Unix epoch is
// 11644473600 s later.
WallTime wall_clock() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    unsigned long long t = (unsigned long long)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
    t = t / 10 - 11644473600ull * 1000000ull;
    return {long(t / 1000000), long(t % 1000000)};
}

void set_binary_mode(std::FILE *f) { _setmode(_fileno(f), _O_BINARY); }

}  // namespace platform
#endif
