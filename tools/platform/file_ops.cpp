// The portable part of file_ops.h.
#include "file_ops.h"

#include <cerrno>
#include <cstdint>
#include <random>

namespace platform {

// Random names, so that two runs writing beside the same file never meet;
// a name that exists already is skipped.
std::FILE *create_exclusive(const std::string &stem, std::string &name) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        uint32_t r = rd();
        for (int i = 0; i < 6; ++i, r /= 36) name.push_back(digits[r % 36]);
        errno = 0;
        if (std::FILE *f = open_new_file(name)) return f;
        if (errno != EEXIST) return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

}  // namespace platform
