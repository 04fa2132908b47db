#ifdef _WIN32
#include "file_ops.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <random>
#include <thread>

namespace platform {

bool is_terminal(std::FILE *f) { return _isatty(_fileno(f)) != 0; }

std::FILE *create_exclusive(const std::string &stem, std::string &name) {
    std::random_device rd;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        uint32_t r = rd();
        for (int i = 0; i < 6; ++i, r /= 36) name.push_back(digits[r % 36]);
        int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE *f = _fdopen(fd, "wb");
        if (!f) {
            _close(fd);
            _unlink(name.c_str());
        }
        return f;
    }
    errno = EEXIST;
    return nullptr;
}

bool rename_replace(const std::string &from, const std::string &to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Windows keeps only a read-only attribute, which a fresh file lacks anyway.
void copy_permissions(const std::string &, const std::string &) {}

int usable_processors() { return int(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace platform
#endif
