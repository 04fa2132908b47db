#ifdef _WIN32
#include "file_ops.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <thread>

namespace platform {

std::FILE *open_new_file(const std::string &name) {
    const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE *f = _fdopen(fd, "wb");
    if (!f) {
        _close(fd);
        _unlink(name.c_str());
    }
    return f;
}

bool rename_replace(const std::string &from, const std::string &to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Windows keeps only a read-only attribute, which a fresh file lacks anyway.
void copy_permissions(const std::string &, const std::string &) {}

int usable_processors() { return int(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace platform
#endif
