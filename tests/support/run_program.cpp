#include "support/run_program.h"

#if defined(_WIN32)
#include <cstdio>

#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char **environ;
#endif

#include "program_launcher.h"

namespace testsupport {

const std::vector<std::string> &program_launcher() {
    static const std::vector<std::string> words{TESSALOOM_PROGRAM_LAUNCHER_WORDS};
    return words;
}

#if defined(_WIN32)

namespace {

// One word of a command line as the C run-time's argument parser splits it
// again: in quotes, a quote escaped with a backslash, and backslashes doubled
// where they come before a quote (the escaped one or the closing one).
void append_word(std::string &line, const std::string &word) {
    if (!line.empty()) line.push_back(' ');
    line.push_back('"');
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        line.push_back(c);
    }
    line.append(2 * backslashes, '\\');
    line.push_back('"');
}

std::string system_message(DWORD code) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) n--;
    return "error " + std::to_string(code) + (n ? " (" + std::string(text, n) + ")" : "");
}

enum class Open { read, write, append };

// A handle the child inherits, or INVALID_HANDLE_VALUE.  An appending handle
// writes at the end whatever the position (as O_APPEND does).
HANDLE open_inherited(const std::string &path, Open how) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const DWORD access = how == Open::read    ? GENERIC_READ
                         : how == Open::write ? GENERIC_WRITE
                                              : FILE_APPEND_DATA | SYNCHRONIZE;
    const DWORD disposition = how == Open::read    ? OPEN_EXISTING
                              : how == Open::write ? CREATE_ALWAYS
                                                   : OPEN_ALWAYS;
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramRun run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::string &in, const std::string &out, const std::string &err,
                       bool append_out) {
    ProgramRun r;
    std::string line;
    append_word(line, program);
    for (const std::string &a : args) append_word(line, a);

    std::string start_errors;
    HANDLE files[3] = {open_inherited(in, Open::read),
                       open_inherited(out, append_out ? Open::append : Open::write),
                       open_inherited(err, Open::write)};
    const char *names[3] = {"standard input", "standard output", "standard error"};
    for (int i = 0; i < 3 && r.failure.empty(); i++)
        if (files[i] == INVALID_HANDLE_VALUE)
            r.failure = std::string("cannot open the file for ") + names[i] + ": " +
                        system_message(GetLastError());
    // Under Wine a new process now and then dies while it starts, before it
    // has run any of the program (CreateProcess then fails with
    // ERROR_INTERNAL_ERROR; through std::system and cmd.exe the same showed
    // as status -1 or 9009).  The program has done nothing by then, so the
    // start is tried again; a program that cannot be started at all fails
    // every attempt and is reported with each reason.
    constexpr int kStartAttempts = 5;
    PROCESS_INFORMATION pi = {};
    bool started = false;
    for (int attempt = 1; r.failure.empty() && !started; attempt++) {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = files[0];
        si.hStdOutput = files[1];
        si.hStdError = files[2];
        // The application name is given, so no search path is consulted.
        started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &si, &pi);
        if (!started) {
            start_errors += (start_errors.empty() ? "" : ", ") + system_message(GetLastError());
            if (attempt == kStartAttempts)
                r.failure = "cannot start " + program + " (" + std::to_string(kStartAttempts) +
                            " attempts): " + start_errors;
            else {
                // Said on standard error, so that a test log shows how often
                // it happens.
                std::fprintf(stderr, "run_program: starting %s failed (%s); trying again\n",
                             program.c_str(), start_errors.c_str());
                Sleep(DWORD(20 * attempt));
            }
        }
    }
    if (started) {
        DWORD code = 0;
        if (WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(pi.hProcess, &code))
            r.status = int(code);
        else
            r.failure = "cannot wait for " + program + ": " + system_message(GetLastError());
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    for (HANDLE h : files)
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return r;
}

#else

ProgramRun run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::string &in, const std::string &out, const std::string &err,
                       bool append_out) {
    ProgramRun r;
    std::vector<char *> argv;
    for (const std::string &w : program_launcher()) argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(),
                                     O_WRONLY | O_CREAT | (append_out ? O_APPEND : O_TRUNC), 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) {
        r.failure = "cannot start " + program + ": " + std::strerror(rc);
        return r;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            r.failure = "cannot wait for " + program + ": " + std::strerror(errno);
            return r;
        }
    }
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else
        r.failure = program + " did not exit normally (status " + std::to_string(status) + ")";
    return r;
}

#endif

}  // namespace testsupport
