#ifdef _WIN32
// Inputs opened with the checks of a file compressor, the attributes an
// output takes from its input, and the stale temporaries of killed runs.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>
#include <windows.h>

#include <cerrno>

namespace platform {

std::FILE *open_input_file(const std::string &name, bool follow_link, bool, InputInfo &info) {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (!follow_link && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        info.kind = InputInfo::link;
        errno = ELOOP;
        return nullptr;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // _open cannot open a folder: say what it is without opening it.
        info.kind = InputInfo::directory;
        errno = EISDIR;
        return nullptr;
    }
    const int fd = _open(name.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) return nullptr;
    struct __stat64 st;
    if (_fstat64(fd, &st) != 0) {
        _close(fd);
        return nullptr;
    }
    info.kind = (st.st_mode & _S_IFMT) == _S_IFREG ? InputInfo::regular : InputInfo::other;
    info.size = info.kind == InputInfo::regular ? uint64_t(st.st_size) : 0;
    info.mode = 0;
    info.mtime_sec = int64_t(st.st_mtime);
    info.mtime_nsec = 0;
    std::FILE *f = _fdopen(fd, "rb");
    if (!f) _close(fd);
    return f;
}

// Windows keeps no permission bits beyond read-only, which a fresh file
// lacks anyway; the modification time is kept to the second.
bool copy_attributes(const InputInfo &from, const std::string &to) {
    struct __utimbuf64 t;
    t.actime = from.mtime_sec;
    t.modtime = from.mtime_sec;
    return _utime64(to.c_str(), &t) == 0;
}

// An open file cannot be deleted on Windows (the C library opens without
// FILE_SHARE_DELETE): that is the lock.
bool lock_open_file(std::FILE *) { return true; }

// A temporary still open by its writer refuses DeleteFile (a sharing
// violation); one whose writer ended is removed.  Folders and reparse points
// (links) are skipped, and so are names of no temporary of ours.
int remove_stale_temporaries(const std::string &dir, bool (*is_temporary)(const std::string &, unsigned long &)) {
    WIN32_FIND_DATAA found;
    const std::string folder = dir.empty() ? "." : dir;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        const std::string name = found.cFileName;
        unsigned long pid = 0;
        if (!is_temporary(name, pid)) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (DeleteFileA((folder + "\\" + name).c_str())) ++removed;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return removed;
}

unsigned long process_id() { return (unsigned long)GetCurrentProcessId(); }

}  // namespace platform
#endif
