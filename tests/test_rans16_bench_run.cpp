#include "test_rans16_bench_run.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#if !defined(_WIN32)
#include <sys/wait.h>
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

void BenchProgram::SetUp() {
#ifndef TESSALOOM_RANS16_BENCH
    GTEST_SKIP() << "rans16_bench is not part of this build";
#else
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    dir_ = fs::temp_directory_path() / ("tessaloom_bench_" + name + "_" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
#endif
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

namespace {

std::string quote(const std::string &word) {
    std::string q;
    q.reserve(word.size() + 2);
    q.push_back('"');
    q.append(word);
    q.push_back('"');
    return q;
}

}  // namespace

Result BenchProgram::run(const std::vector<std::string> &args, const Bytes &input) {
    Result r;
#ifdef TESSALOOM_RANS16_BENCH
    const std::string tag = std::to_string(runs_++);
    const std::string in = write_file("stdin" + tag, input);
    const std::string out = path("stdout" + tag), err = path("stderr" + tag);
    std::string command = TESSALOOM_PROGRAM_LAUNCHER + quote(TESSALOOM_RANS16_BENCH);
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on chains
    // of string concatenation here.
    for (const std::string &a : args) command.append(" ").append(quote(a));
    command.append(" <").append(quote(in));
    command.append(" >").append(quote(out));
    command.append(" 2>").append(quote(err));
#ifdef _WIN32
    // cmd.exe drops the first and the last quote of a command that holds
    // more than two; one more pair around the whole keeps the words intact.
    command = quote(command);
#endif
    int status = std::system(command.c_str());
#ifdef _WIN32
    r.status = status;
#else
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    r.out = read_file(out);
    Bytes e = read_file(err);
    r.err.assign(e.begin(), e.end());
#ifdef _WIN32
    // Standard error stays in text mode on Windows: each line ends in CR LF.
    for (size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
#endif
#else
    (void)args;
    (void)input;
#endif
    return r;
}

}  // namespace benchrun
