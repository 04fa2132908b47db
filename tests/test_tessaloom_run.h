// Runs the built tessaloom program for its end-to-end tests.
//
// The program's path comes from the build (TESSALOOM_PROGRAM); without it
// the tests skip.  Each test gets a fresh scratch folder, which is also the
// working folder of the runs; standard input, output and error are files in
// it, so binary data pass unchanged and the command line works with both the
// POSIX shell and cmd.exe.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tslrun {

using Bytes = std::vector<uint8_t>;

struct Result {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    Bytes out;        // standard output
    std::string err;  // standard error
};

class TessaloomProgram : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string &name) const;
    std::string write_file(const std::string &name, const Bytes &bytes) const;
    static Bytes read_file(const std::string &path);
    // Names of the files in the scratch folder that are not run captures.
    std::vector<std::string> files() const;

    // tessaloom with the arguments (each one word), `input` as standard input.
    Result run(const std::vector<std::string> &args, const Bytes &input = {});
    // tessaloom `first` < input | tessaloom `second` > output: the pipe's
    // result (status of the second, or of the first when it failed).
    Result run_pipe(const std::vector<std::string> &first, const std::vector<std::string> &second,
                    const Bytes &input);

private:
    Result run_command(const std::string &command, const std::string &out, const std::string &err);
    std::filesystem::path dir_;
    int runs_ = 0;
};

}  // namespace tslrun
