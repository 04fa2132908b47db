#ifndef _WIN32
#include "file_ops.h"

#ifdef __linux__
#include <sched.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <thread>

namespace platform {

std::FILE *open_new_file(const std::string &name) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return nullptr;
    std::FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(name.c_str());
    }
    return f;
}

bool rename_replace(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void copy_permissions(const std::string &from, const std::string &to) {
    struct stat st;
    if (stat(from.c_str(), &st) == 0) (void)chmod(to.c_str(), st.st_mode & 07777);
}

int usable_processors() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace platform
#endif
