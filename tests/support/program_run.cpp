#include "support/program_run.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <random>

#include "support/run_program.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace progrun {

namespace fs = std::filesystem;

namespace {

constexpr const char *kCapture = "run_capture_";

void put(const std::string &p, const Bytes &bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

void ProgramTest::SetUp() {
    if (!program()) GTEST_SKIP() << "the program is not part of this build";
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    dir_ = fs::temp_directory_path() / ("tessaloom_run_" + name + "_" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

void ProgramTest::TearDown() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string ProgramTest::path(const std::string &name) const { return (dir_ / name).string(); }

std::string ProgramTest::write_file(const std::string &name, const Bytes &bytes) const {
    std::string p = path(name);
    put(p, bytes);
    return p;
}

Bytes ProgramTest::read_file(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> ProgramTest::files() const {
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(dir_)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(kCapture, 0) != 0) v.push_back(n);
    }
    std::sort(v.begin(), v.end());
    return v;
}

std::string ProgramTest::capture(const std::string &what) {
    return path(kCapture + std::to_string(runs_) + "_" + what);
}

Result ProgramTest::finish(const testsupport::ProgramRun &run, const std::string &out, const std::string &err,
                           bool read_out) {
    Result r;
    r.status = run.status;
    if (read_out) r.out = read_file(out);
    const Bytes e = read_file(err);
    r.err.assign(e.begin(), e.end());
#ifdef _WIN32
    // Standard error stays in text mode on Windows: each line ends in CR LF.
    for (size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
#endif
    // A program that did not start or end normally says why in place of
    // its messages, which every failing expectation prints.
    if (!run.failure.empty()) r.err = run.failure + "\n" + r.err;
    return r;
}

Result ProgramTest::run(const std::vector<std::string> &args, const Bytes &input) {
    Launch launch;
    launch.args = args;
    return start(launch, input);
}

Result ProgramTest::start(const Launch &launch, const Bytes &input) {
    std::string in = launch.stdin_path;
    if (in.empty()) put(in = capture("in"), input);
    const std::string out = launch.stdout_path.empty() ? capture("out") : launch.stdout_path;
    const std::string err = capture("err");
    ++runs_;
    const testsupport::ProgramRun run =
        testsupport::run_program(program(), launch.args, in, out, err, launch.append_stdout);
    return finish(run, out, err, launch.stdout_path.empty());
}

Result ProgramTest::run_pipe(const std::vector<std::string> &first, const std::vector<std::string> &second,
                             const Bytes &input) {
    const std::string in = capture("in"), err1 = capture("err1"), out = capture("out"), err = capture("err");
    ++runs_;
    put(in, input);
    const testsupport::PipelineRun run =
        testsupport::run_pipeline(program(), first, program(), second, in, out, err1, err);
    Result r = finish(run.second, out, err, true);
    const Result r1 = finish(run.first, in, err1, false);
    r.err = r1.err + r.err;
    // The first's failure to start or to end normally is the pipe's too.
    if (!run.first.failure.empty()) r.status = -1;
    return r;
}

bool ProgramTest::run_on_terminal(const std::vector<std::string> &args, const Bytes &input, Result &r) {
#ifdef _WIN32
    (void)args;
    (void)input;
    (void)r;
    return false;
#else
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return false;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
        close(master);
        return false;
    }
    const std::string slave = ptsname(master);
    const std::string in = capture("in"), err = capture("err");
    ++runs_;
    put(in, input);
    // A cross build's program runs under its emulator.
    std::vector<std::string> words = testsupport::program_launcher();
    words.push_back(program());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        setsid();
        const int tty = open(slave.c_str(), O_RDWR);
        const int fin = open(in.c_str(), O_RDONLY);
        const int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (tty < 0 || fin < 0 || ferr < 0) _exit(127);
        dup2(fin, 0);
        dup2(tty, 1);
        dup2(ferr, 2);
        close(master);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0) {
        close(master);
        return false;
    }
    // Read what reaches the terminal until the child is gone (EIO once the
    // last holder of the slave side closes it).
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        r.out.insert(r.out.end(), buffer, buffer + n);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes e = read_file(err);
    r.err.assign(e.begin(), e.end());
    return true;
#endif
}

}  // namespace progrun
