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
#include <unistd.h>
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

// Standard input, output and error of a child (inheritable handles, or
// INVALID_HANDLE_VALUE with the reason kept); closes the ones it opened.
struct Streams {
    HANDLE h[3] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    DWORD error[3] = {0, 0, 0};
    bool owned[3] = {false, false, false};
    Streams() = default;
    Streams(const Streams &) = delete;
    Streams &operator=(const Streams &) = delete;
    ~Streams() {
        for (int i = 0; i < 3; i++)
            if (owned[i] && h[i] != INVALID_HANDLE_VALUE) CloseHandle(h[i]);
    }
    void open(int i, const std::string &path, Open how) {
        h[i] = open_inherited(path, how);
        error[i] = h[i] == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        owned[i] = true;
    }
    // A handle of the caller's (a pipe's end), made inheritable.
    void use(int i, HANDLE handle) {
        h[i] = handle;
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    // Why a handle is missing, or empty.
    std::string failure() const {
        const char *names[3] = {"standard input", "standard output", "standard error"};
        for (int i = 0; i < 3; i++)
            if (h[i] == INVALID_HANDLE_VALUE)
                return std::string("cannot open the file for ") + names[i] + ": " + system_message(error[i]);
        return {};
    }
};

// Starts `program` with `args` on the handles of `s`.  False with `failure`
// set when it could not be started.
bool start(const std::string &program, const std::vector<std::string> &args, const Streams &s,
           PROCESS_INFORMATION &pi, std::string &failure) {
    std::string line;
    append_word(line, program);
    for (const std::string &a : args) append_word(line, a);
    // Under Wine a new process now and then dies while it starts, before it
    // has run any of the program (CreateProcess then fails with
    // ERROR_INTERNAL_ERROR; through std::system and cmd.exe the same showed
    // as status -1 or 9009).  The program has done nothing by then, so the
    // start is tried again; a program that cannot be started at all fails
    // every attempt and is reported with each reason.
    constexpr int kStartAttempts = 5;
    std::string start_errors;
    for (int attempt = 1;; attempt++) {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = s.h[0];
        si.hStdOutput = s.h[1];
        si.hStdError = s.h[2];
        // The application name is given, so no search path is consulted.
        if (CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
            return true;
        start_errors += (start_errors.empty() ? "" : ", ") + system_message(GetLastError());
        if (attempt == kStartAttempts) {
            failure = "cannot start " + program + " (" + std::to_string(kStartAttempts) +
                      " attempts): " + start_errors;
            return false;
        }
        // Said on standard error, so that a test log shows how often it
        // happens.
        std::fprintf(stderr, "run_program: starting %s failed (%s); trying again\n", program.c_str(),
                     start_errors.c_str());
        Sleep(DWORD(20 * attempt));
    }
}

// Waits for a started child and closes its handles.
ProgramRun wait_for(const std::string &program, PROCESS_INFORMATION &pi) {
    ProgramRun r;
    DWORD code = 0;
    if (WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &code))
        r.status = int(code);
    else
        r.failure = "cannot wait for " + program + ": " + system_message(GetLastError());
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

}  // namespace

ProgramRun run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::string &in, const std::string &out, const std::string &err,
                       bool append_out) {
    ProgramRun r;
    Streams s;
    s.open(0, in, Open::read);
    s.open(1, out, append_out ? Open::append : Open::write);
    s.open(2, err, Open::write);
    r.failure = s.failure();
    PROCESS_INFORMATION pi = {};
    if (r.failure.empty() && start(program, args, s, pi, r.failure)) r = wait_for(program, pi);
    return r;
}

PipelineRun run_pipeline(const std::string &first, const std::vector<std::string> &first_args,
                         const std::string &second, const std::vector<std::string> &second_args,
                         const std::string &in, const std::string &out, const std::string &err_first,
                         const std::string &err_second) {
    PipelineRun r;
    // Neither end is inheritable until the child that gets it starts, and
    // the parent closes it right after: a write end left in the second
    // child (or in the parent) would keep its input from ever ending.
    HANDLE read_end = INVALID_HANDLE_VALUE, write_end = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
        r.first.failure = r.second.failure = "cannot make a pipe: " + system_message(GetLastError());
        return r;
    }
    PROCESS_INFORMATION pi1 = {}, pi2 = {};
    bool started1 = false, started2 = false;
    {
        Streams s;
        s.open(0, in, Open::read);
        s.use(1, write_end);
        s.open(2, err_first, Open::write);
        r.first.failure = s.failure();
        started1 = r.first.failure.empty() && start(first, first_args, s, pi1, r.first.failure);
    }
    CloseHandle(write_end);
    {
        Streams s;
        s.use(0, read_end);
        s.open(1, out, Open::write);
        s.open(2, err_second, Open::write);
        r.second.failure = s.failure();
        started2 = r.second.failure.empty() && start(second, second_args, s, pi2, r.second.failure);
    }
    CloseHandle(read_end);
    if (started1) r.first = wait_for(first, pi1);
    if (started2) r.second = wait_for(second, pi2);
    return r;
}

#else

namespace {

// The words of the command: the launcher's, the program, its arguments, and
// the terminating null.  Points into the strings given.
std::vector<char *> command_words(const std::string &program, const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &w : program_launcher()) argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts `program` with the file actions given (which it destroys).  False
// with `failure` set when it could not be started.
bool start(const std::string &program, const std::vector<std::string> &args, posix_spawn_file_actions_t &files,
           pid_t &pid, std::string &failure) {
    std::vector<char *> argv = command_words(program, args);
    const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) failure = "cannot start " + program + ": " + std::strerror(rc);
    return rc == 0;
}

ProgramRun wait_for(const std::string &program, pid_t pid) {
    ProgramRun r;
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

constexpr int kWriteNew = O_WRONLY | O_CREAT | O_TRUNC;

}  // namespace

ProgramRun run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::string &in, const std::string &out, const std::string &err,
                       bool append_out) {
    ProgramRun r;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(),
                                     O_WRONLY | O_CREAT | (append_out ? O_APPEND : O_TRUNC), 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), kWriteNew, 0644);
    pid_t pid;
    if (start(program, args, files, pid, r.failure)) r = wait_for(program, pid);
    return r;
}

PipelineRun run_pipeline(const std::string &first, const std::vector<std::string> &first_args,
                         const std::string &second, const std::vector<std::string> &second_args,
                         const std::string &in, const std::string &out, const std::string &err_first,
                         const std::string &err_second) {
    PipelineRun r;
    // Both ends close on exec: each child keeps only the copy made its
    // standard input or output, so the second sees the end of its input
    // when the first ends.
    int ends[2];
    if (pipe(ends) != 0 || fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(ends[1], F_SETFD, FD_CLOEXEC) != 0) {
        r.first.failure = r.second.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return r;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, ends[1], 1);
    posix_spawn_file_actions_addopen(&files, 2, err_first.c_str(), kWriteNew, 0644);
    pid_t pid1 = 0, pid2 = 0;
    const bool started1 = start(first, first_args, files, pid1, r.first.failure);
    close(ends[1]);
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, ends[0], 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), kWriteNew, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err_second.c_str(), kWriteNew, 0644);
    const bool started2 = start(second, second_args, files, pid2, r.second.failure);
    close(ends[0]);
    if (started1) r.first = wait_for(first, pid1);
    if (started2) r.second = wait_for(second, pid2);
    return r;
}

#endif

}  // namespace testsupport
