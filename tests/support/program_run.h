// Runs a built program for its end-to-end tests.
//
// A test class names the program (program(); its path comes from the build,
// and a build without it skips the tests).  Each test gets a fresh scratch
// folder; standard input, output and error of a run are files in it (named
// run_capture_*, which files() leaves out), so binary data pass unchanged.
// The program is started directly (support/run_program.h: no shell, behind a
// cross build's emulator), a pipe of two runs too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace progrun {

using Bytes = std::vector<uint8_t>;

struct Result {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    Bytes out;        // standard output
    std::string err;  // standard error
};

// How a program is started: its arguments, and where its standard input
// comes from and its standard output goes (files of the test's choosing).
struct Launch {
    std::vector<std::string> args;
    std::string stdin_path;   // empty: a scratch file holding the run's input bytes
    std::string stdout_path;  // empty: a scratch file, read back into Result::out
    bool append_stdout = false;  // ">>" instead of ">"
};

class ProgramTest : public ::testing::Test {
protected:
    // The program under test; null when this build has none (the test skips).
    virtual const char *program() const = 0;

    void SetUp() override;
    void TearDown() override;

    // A path in the scratch folder.
    std::string path(const std::string &name) const;
    // Writes bytes to a file of the scratch folder; returns its path.
    std::string write_file(const std::string &name, const Bytes &bytes) const;
    static Bytes read_file(const std::string &path);
    // Names of the files in the scratch folder that are not run captures,
    // sorted.
    std::vector<std::string> files() const;

    // Runs the program with the arguments (each passed as one word) and
    // `input` as standard input.
    Result run(const std::vector<std::string> &args, const Bytes &input = {});
    // The same with the redirections of `launch`.
    Result start(const Launch &launch, const Bytes &input = {});
    // program `first` < input | program `second` > output: the pipe's result
    // (the status of the second, -1 when either did not start or end
    // normally; the standard error of both, the first's ahead).
    Result run_pipe(const std::vector<std::string> &first, const std::vector<std::string> &second,
                    const Bytes &input);

    // Runs the program with its standard output on a pseudo-terminal (what it
    // printed there is Result::out) and standard error to a file.  POSIX only;
    // false where no pseudo-terminal can be had (the caller skips).
    bool run_on_terminal(const std::vector<std::string> &args, const Bytes &input, Result &r);

private:
    // The result of a finished run: its status, the files `out` (with
    // `read_out`) and `err` read back, and the reason when it did not start
    // or end normally ahead of its messages.
    static Result finish(const testsupport::ProgramRun &run, const std::string &out, const std::string &err,
                         bool read_out);
    std::string capture(const std::string &what);

    std::filesystem::path dir_;
    int runs_ = 0;
};

}  // namespace progrun
