#ifndef _WIN32
// Inputs opened with the checks of a file compressor, the attributes an
// output takes from its input, and the stale temporaries of killed runs.
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

InputInfo::Kind kind_of(mode_t m) {
    return S_ISREG(m) ? InputInfo::regular : S_ISDIR(m) ? InputInfo::directory : InputInfo::other;
}

void fill(const struct stat &st, InputInfo &info) {
    info.kind = kind_of(st.st_mode);
    info.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    info.mode = uint32_t(st.st_mode & 07777);
    info.mtime_sec = int64_t(st.st_mtim.tv_sec);
    info.mtime_nsec = uint32_t(st.st_mtim.tv_nsec);
}

}  // namespace

std::FILE *open_input_file(const std::string &name, bool follow_link, bool wait_for_writer, InputInfo &info) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer before
    // the program could tell it is one.  Reads are made blocking again below.
    // A FIFO to be waited for is opened blocking from the start: one opened
    // without waiting and then reopened could lose a writer that came
    // between the two opens.
    struct stat named;
    const bool wait = wait_for_writer && (follow_link ? stat(name.c_str(), &named) : lstat(name.c_str(), &named)) == 0 &&
                      S_ISFIFO(named.st_mode);
    const int fd = open(name.c_str(), O_RDONLY | (wait ? 0 : O_NONBLOCK) | (follow_link ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int err = errno;
        struct stat st;
        // O_NOFOLLOW fails with ELOOP on a final symbolic link.
        if (err == ELOOP && !follow_link && lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            info.kind = InputInfo::link;
        errno = err;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    fill(st, info);
    if (!wait) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE *f = fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

bool copy_attributes(const InputInfo &from, const std::string &to) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(from.mtime_sec), long(from.mtime_nsec)}};
    const bool timed = utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    const int err = errno;
    const bool moded = chmod(to.c_str(), mode_t(from.mode)) == 0;
    if (!timed) errno = err;
    return timed && moded;
}

bool lock_open_file(std::FILE *f) {
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however long it grows
    return fcntl(fileno(f), F_SETLK, &l) == 0;
}

// A temporary is stale when its process is gone and it can be locked: its
// writer held a write lock
// for as long as it lived, and the system drops that lock however the writer
// ended.  A live writer (here or on another machine sharing the folder, where
// the file system carries locks) makes F_SETLK fail; so does a file system
// without locks (ENOLCK), and the file then stays.  The entry is opened
// through the folder's descriptor without following links or waiting
// (O_NOFOLLOW | O_NONBLOCK), checked on the opened file (regular, ours), and
// removed only if the name still reaches that same file.  Between that check
// and the removal only someone allowed to write into the folder can change
// the entry, and such a one could remove it anyway.
int remove_stale_temporaries(const std::string &dir, bool (*is_temporary)(const std::string &, unsigned long &)) {
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd < 0) return 0;
    const int walk_fd = dup(dfd);
    DIR *d = walk_fd >= 0 ? fdopendir(walk_fd) : nullptr;
    if (!d) {
        if (walk_fd >= 0) close(walk_fd);
        close(dfd);
        return 0;
    }
    int removed = 0;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        unsigned long pid = 0;
        if (!is_temporary(name, pid)) continue;
        // A process that exists (or may: EPERM, another user's) keeps its file.
        if (pid > 0 && pid <= (unsigned long)INT32_MAX && (kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
        const int fd = openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st, now;
        struct flock l;  // a read lock: it conflicts with the writer's write lock
        std::memset(&l, 0, sizeof l);
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && fcntl(fd, F_SETLK, &l) == 0 &&
            fstatat(dfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino && unlinkat(dfd, name.c_str(), 0) == 0)
            ++removed;
        close(fd);
    }
    closedir(d);
    close(dfd);
    return removed;
}

unsigned long process_id() { return (unsigned long)getpid(); }

}  // namespace platform
#endif
