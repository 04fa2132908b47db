// Runs the built rans16_bench (or rans32_bench) program for its end-to-end
// tests.
//
// The program's path comes from the build (TESSALOOM_RANS16_BENCH,
// RANS32_BENCH_PATH); without it the tests skip.  Each test gets a fresh
// scratch folder; standard input, output and error of a run are files in it,
// so binary data pass unchanged.  The program is started directly
// (support/run_program.h), not through a shell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace benchrun {

using Bytes = std::vector<uint8_t>;

struct Result {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    Bytes out;        // standard output
    std::string err;  // standard error
};

// The record stream rans16_bench writes in block mode, parsed back.
struct Record {
    uint32_t length;  // as announced
    Bytes stream;
};
// Splits a block stream into records; false when it does not parse exactly.
bool parse_records(const Bytes &file, std::vector<Record> &records);

// Bytes of a 4-byte little-endian length.
Bytes le32(uint32_t v);

// Compressible test data: skewed bytes drawn from a small alphabet with
// short runs, deterministic for a seed.
Bytes skewed_bytes(size_t n, uint32_t seed);
// Incompressible test data.
Bytes random_bytes(size_t n, uint32_t seed);

// Number of lines of `text` that start with `prefix`.
int count_lines_starting(const std::string &text, const std::string &prefix);

// How a program is started: its arguments, and where its standard input
// comes from and its standard output goes (files of the test's choosing).
struct Launch {
    std::vector<std::string> args;
    std::string stdin_path;   // empty: a scratch file holding the run's input bytes
    std::string stdout_path;  // empty: a scratch file, read back into Result::out
    bool append_stdout = false;  // ">>" instead of ">"
};

class BenchProgram : public ::testing::Test {
protected:
    // The program under test; null when this build has none (the test skips).
    virtual const char *program() const;

    void SetUp() override;
    void TearDown() override;

    // A path in the scratch folder.
    std::string path(const std::string &name) const;
    // Writes bytes to a file of the scratch folder; returns its path.
    std::string write_file(const std::string &name, const Bytes &bytes) const;
    static Bytes read_file(const std::string &path);

    // Runs rans16_bench with the arguments (each passed as one word) and
    // `input` as standard input.
    Result run(const std::vector<std::string> &args, const Bytes &input = {});
    // The same with the redirections of `launch`.
    Result start(const Launch &launch, const Bytes &input = {});

    // Runs the program with its standard output on a pseudo-terminal (what it
    // printed there is Result::out) and standard error to a file.  POSIX only;
    // false where no pseudo-terminal can be had (the caller skips).
    bool run_on_terminal(const std::vector<std::string> &args, const Bytes &input, Result &r);

private:
    std::filesystem::path dir_;
    int runs_ = 0;
};

}  // namespace benchrun
