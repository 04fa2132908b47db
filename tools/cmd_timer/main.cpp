// cmd_timer: runs the rest of its own command line through the command
// processor and appends "<seconds>s: <command>" to log.txt in the current
// directory.
//
//   cmd_timer command-words...
//
// Standard output first gets "!<whole command line>!" and "!<command>!".  The
// exit status is 1 without arguments (nothing is run or printed), 0 otherwise,
// whatever the command's own status and whether or not the log could be
// written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "platform.h"

namespace {

// Each count is converted on its own before the subtraction.
double elapsed_seconds(uint64_t t0, uint64_t t1) { return (double(t1) - double(t0)) * 1e-7; }

// A log that cannot be opened is skipped without a word.
void append_log(double seconds, const char *command) {
    std::FILE *log = std::fopen("log.txt", "a+b");
    if (!log) return;
    std::fprintf(log, "%.3lfs: %s\n", seconds, command);
    std::fclose(log);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 1;
    const platform::TickClock clock = platform::choose_tick_clock();
    const std::string line = platform::raw_command_line(argc, argv);
    const char *command = cmd_timer::extract_command(line.c_str());

    std::printf("!%s!\n", line.c_str());
    std::printf("!%s!\n", command);
    // The command writes to the same output: ours must be out before it starts.
    std::fflush(stdout);

    const uint64_t t0 = clock();
    (void)std::system(command);
    const uint64_t t1 = clock();

    append_log(elapsed_seconds(t0, t1), command);
    return 0;
}
