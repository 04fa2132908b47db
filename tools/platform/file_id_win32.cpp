#ifdef _WIN32
// A file's identity on Windows is its volume's serial number with the file
// index, both from GetFileInformationByHandle; the index is unique on its
// volume for as long as the file exists.  A path is opened with no access
// right at all (attributes only), which neither reads, truncates nor locks the
// file; FILE_FLAG_BACKUP_SEMANTICS lets the same call open a directory.
#include <windows.h>
#include <io.h>

#include "platform.h"

namespace platform {

namespace {

bool from_handle(HANDLE h, FileId &id) {
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    id.volume = info.dwVolumeSerialNumber;
    id.index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    id.kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileId::directory : FileId::regular;
    return true;
}

}  // namespace

bool file_id(std::FILE *f, FileId &id) {
    return from_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), id);
}

bool file_id(const char *path, FileId &id) {
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = from_handle(h, id);
    CloseHandle(h);
    return known;
}

// _isatty() is true for every character device, the null device NUL among
// them; only a console answers GetConsoleMode.
bool is_terminal(std::FILE *f) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode) != 0;
}

}  // namespace platform
#endif
