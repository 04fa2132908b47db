#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace platform {

namespace {

FileId from_stat(const struct stat &st) {
    FileId id;
    id.volume = uint64_t(st.st_dev);
    id.index = uint64_t(st.st_ino);
    id.kind = S_ISREG(st.st_mode) ? FileId::regular
              : S_ISDIR(st.st_mode) ? FileId::directory
                                    : FileId::other;
    return id;
}

}  // namespace

bool file_id(std::FILE *f, FileId &id) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return false;
    id = from_stat(st);
    return true;
}

bool file_id(const char *path, FileId &id) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    id = from_stat(st);
    return true;
}

bool is_terminal(std::FILE *f) { return isatty(fileno(f)) == 1; }

}  // namespace platform
#endif
