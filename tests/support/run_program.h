// Starts a built program for the end-to-end tests, without a command
// processor: the program itself is started with its arguments as separate
// words and its standard input, output and error connected to files.
//
// Going without the shell (std::system) keeps quoting out of the tests and,
// on Windows, halves the process starts of every run: std::system starts
// cmd.exe, which starts the program.  A start that fails is reported as such
// (with the system's reason) instead of as an exit status of the shell; on
// Windows a failed start is tried again a few times first, since under Wine
// a new process now and then dies while starting, before the program runs
// (see run_program.cpp).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int status = -1;      // exit status; -1 when the program did not start or exit normally
    std::string failure;  // why, when status is -1
};

// The words put in front of a built program's path to start it: the
// emulator of a Linux cross build and its arguments; none in a native build.
const std::vector<std::string> &program_launcher();

// Runs `program` (behind program_launcher()) with `args`, standard input read from the file `in` and
// standard output and error written to the files `out` and `err` (created
// or truncated; `out` appended to with append_out), and waits for it.
ProgramRun run_program(const std::string &program, const std::vector<std::string> &args,
                       const std::string &in, const std::string &out, const std::string &err,
                       bool append_out = false);

}  // namespace testsupport
