#include "test_tessaloom_run.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "support/run_program.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace tslrun {

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string &word) { return "\"" + word + "\""; }

std::string words(const std::vector<std::string> &args) {
    std::string s;
#ifdef TESSALOOM_PROGRAM
    // The emulator of a cross build first.
    for (const std::string &w : testsupport::program_launcher()) s.append(quote(w)).append(" ");
    s.append(quote(TESSALOOM_PROGRAM));
#endif
    for (const std::string &a : args) s.append(" ").append(quote(a));
    return s;
}

constexpr const char *kCapture = "run_capture_";

}  // namespace

void TessaloomProgram::SetUp() {
#ifndef TESSALOOM_PROGRAM
    GTEST_SKIP() << "tessaloom is not part of this build";
#else
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    dir_ = fs::temp_directory_path() / ("tessaloom_cli_" + name + "_" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
#endif
}

void TessaloomProgram::TearDown() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string TessaloomProgram::path(const std::string &name) const { return (dir_ / name).string(); }

std::string TessaloomProgram::write_file(const std::string &name, const Bytes &bytes) const {
    std::string p = path(name);
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

Bytes TessaloomProgram::read_file(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> TessaloomProgram::files() const {
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(dir_)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(kCapture, 0) != 0) v.push_back(n);
    }
    std::sort(v.begin(), v.end());
    return v;
}

Result TessaloomProgram::run_command(const std::string &command_in, const std::string &out, const std::string &err) {
    Result r;
    std::string command = command_in;
    command.append(" >").append(quote(out)).append(" 2>").append(quote(err));
#ifdef _WIN32
    // cmd.exe drops the first and the last quote of a command that holds
    // more than two; one more pair around the whole keeps the words intact.
    command = quote(command);
#endif
    const int status = std::system(command.c_str());
#ifdef _WIN32
    r.status = status;
#else
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    r.out = read_file(out);
    const Bytes e = read_file(err);
    r.err.assign(e.begin(), e.end());
#ifdef _WIN32
    for (size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
#endif
    return r;
}

Result TessaloomProgram::run(const std::vector<std::string> &args, const Bytes &input) {
    const std::string tag = kCapture + std::to_string(runs_++);
    const std::string in = write_file(tag + "_in", input);
    return run_command(words(args) + " <" + quote(in), path(tag + "_out"), path(tag + "_err"));
}

Result TessaloomProgram::run_pipe(const std::vector<std::string> &first, const std::vector<std::string> &second,
                                  const Bytes &input) {
    const std::string tag = kCapture + std::to_string(runs_++);
    const std::string in = write_file(tag + "_in", input), err1 = path(tag + "_err1");
    Result r = run_command(words(first) + " <" + quote(in) + " 2>" + quote(err1) + " | " + words(second),
                           path(tag + "_out"), path(tag + "_err"));
    const Bytes e1 = read_file(err1);
    r.err = std::string(e1.begin(), e1.end()) + r.err;
    return r;
}

}  // namespace tslrun
