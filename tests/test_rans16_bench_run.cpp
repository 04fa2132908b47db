#include "test_rans16_bench_run.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "support/run_program.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace benchrun {

namespace fs = std::filesystem;

bool parse_records(const Bytes &file, std::vector<Record> &records) {
    records.clear();
    size_t p = 0;
    while (p < file.size()) {
        if (file.size() - p < 4) return false;
        uint32_t m = uint32_t(file[p]) | uint32_t(file[p + 1]) << 8 | uint32_t(file[p + 2]) << 16 |
                     uint32_t(file[p + 3]) << 24;
        p += 4;
        if (file.size() - p < m) return false;
        records.push_back({m, Bytes(file.begin() + p, file.begin() + p + m)});
        p += m;
    }
    return true;
}

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes skewed_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> symbol(0.3), run(0.5);
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        uint8_t c = uint8_t('A' + symbol(rng) % 20);
        for (int r = 1 + run(rng); r > 0 && b.size() < n; --r) b.push_back(c);
    }
    return b;
}

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b) x = uint8_t(rng() >> 24);
    return b;
}

int count_lines_starting(const std::string &text, const std::string &prefix) {
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) n += line.rfind(prefix, 0) == 0;
    return n;
}

const char *BenchProgram::program() const {
#ifdef TESSALOOM_RANS16_BENCH
    return TESSALOOM_RANS16_BENCH;
#else
    return nullptr;
#endif
}

void BenchProgram::SetUp() {
    if (!program()) GTEST_SKIP() << "the program is not part of this build";
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    dir_ = fs::temp_directory_path() / ("tessaloom_bench_" + name + "_" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

void BenchProgram::TearDown() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string BenchProgram::path(const std::string &name) const { return (dir_ / name).string(); }

std::string BenchProgram::write_file(const std::string &name, const Bytes &bytes) const {
    std::string p = path(name);
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

Bytes BenchProgram::read_file(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

Result BenchProgram::run(const std::vector<std::string> &args, const Bytes &input) {
    Launch launch;
    launch.args = args;
    return start(launch, input);
}

Result BenchProgram::start(const Launch &launch, const Bytes &input) {
    Result r;
    const std::string tag = std::to_string(runs_++);
    const std::string in = launch.stdin_path.empty() ? write_file("stdin" + tag, input) : launch.stdin_path;
    const std::string out = launch.stdout_path.empty() ? path("stdout" + tag) : launch.stdout_path;
    const std::string err = path("stderr" + tag);
    const testsupport::ProgramRun run =
        testsupport::run_program(program(), launch.args, in, out, err, launch.append_stdout);
    r.status = run.status;
    if (launch.stdout_path.empty()) r.out = read_file(out);
    Bytes e = read_file(err);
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

bool BenchProgram::run_on_terminal(const std::vector<std::string> &args, const Bytes &input, Result &r) {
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
    const std::string in = write_file("stdin" + std::to_string(runs_), input);
    const std::string err = path("stderr" + std::to_string(runs_++));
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

}  // namespace benchrun
