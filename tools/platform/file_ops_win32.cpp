#ifdef _WIN32
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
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

int usable_processors() { return int(std::max(1u, std::thread::hardware_concurrency())); }

namespace {

// Written only while `armed` is false; the console handler runs on a thread
// of its own and reads them after seeing `armed` true.
char armed_name[MAX_PATH * 4];
HANDLE armed_handle = INVALID_HANDLE_VALUE;
std::atomic<bool> armed{false};

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    // Nothing in progress: the next handler (the system's: end the process).
    if (!armed.exchange(false)) return FALSE;
    // The file is open (and may be written by another thread at this very
    // moment): an open file cannot be deleted, so its handle goes first;
    // the process then ends without running anything more of its own, as
    // _exit would.
    CloseHandle(armed_handle);
    DeleteFileA(armed_name);
    TerminateProcess(GetCurrentProcess(), 130);
    return TRUE;
}

}  // namespace

bool arm_interrupt_removal(const std::string &name, std::FILE *f) {
    armed.store(false);
    if (name.size() >= sizeof armed_name) return false;
    static const bool installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    (void)installed;
    std::memcpy(armed_name, name.c_str(), name.size() + 1);
    armed_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    armed.store(true);
    return true;
}

void disarm_interrupt_removal() { armed.store(false); }

void hold_interruptions() {}
void release_interruptions() {}

}  // namespace platform
#endif
