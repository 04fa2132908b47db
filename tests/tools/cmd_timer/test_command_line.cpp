// The scan that finds the command inside cmd_timer's raw command line.
#include <gtest/gtest.h>

#if __has_include("command_line.h")
#include <string>

#include "command_line.h"

namespace {

struct ExtractCase {
    const char *line;
    const char *command;
};

// Lines as Windows hands them over (GetCommandLineA) and as the POSIX layer
// rebuilds them.
const ExtractCase kExtractCases[] = {
    {"cmd_timer echo hi", "echo hi"},
    {"cmd_timer    echo  hi ", "echo  hi "},
    {"cmd_timer \t\r\n echo", "echo"},
    {"\"C:\\Program Files\\t\\cmd_timer.exe\" echo hi", "echo hi"},
    {"\"C:\\Program Files\\t\\cmd_timer.exe\"    \"C:\\my dir\\x.exe\" \"a b\"",
     "\"C:\\my dir\\x.exe\" \"a b\""},
    {"\"/tmp/dir with spaces/cmd_timer\" 'printf' '%s' 'it'\\''s'", "'printf' '%s' 'it'\\''s'"},
    // After a quoted name the blanks are skipped only when one follows at once.
    {"\"cmd_timer\"echo hi", "echo hi"},
    // An unquoted name ends at the first space only; a tab belongs to it.
    {"cmd_timer\techo hi", "hi"},
    // A line starting with a space has no name before the blanks.
    {"  echo hi", "echo hi"},
    // The quotes of the command itself are kept.
    {"cmd_timer \"echo\" \"\"", "\"echo\" \"\""},
    // Nothing to run.
    {"cmd_timer", ""},
    {"cmd_timer   ", ""},
    {"\"cmd_timer", ""},
    {"\"C:\\a b\\cmd_timer.exe\"", ""},
    {"", ""},
    // Bytes from 0x80 up start non-ASCII characters, never blanks.
    {"cmd_timer \xC3\xA9" "cho hi", "\xC3\xA9" "cho hi"},
    {"\"cmd_timer\" \xE2\x80\x83x", "\xE2\x80\x83x"},
    {"cmd_timer \x7F" "x", "\x7F" "x"},
};

TEST(CmdTimerCommandLine, ExtractsTheCommandAfterTheProgramName) {
    for (const ExtractCase &c : kExtractCases) {
        const char *command = cmd_timer::extract_command(c.line);
        EXPECT_EQ(std::string(command), c.command) << "line: " << c.line;
        // The result points into the line itself, at its end when empty.
        const std::string line = c.line;
        EXPECT_GE(command, c.line);
        EXPECT_LE(command, c.line + line.size());
    }
}

TEST(CmdTimerCommandLine, BlanksAreControlCharactersAndTheSpace) {
    for (int c = 0; c < 256; ++c) {
        const bool blank = c <= 0x20;
        EXPECT_EQ(cmd_timer::is_blank(char(c)), blank) << "byte " << c;
    }
}

}  // namespace
#else
// Without the programs' sources this file has nothing to test: one case
// that says so, rather than none.
TEST(CmdTimerCommandLine, NotBuilt) {
    GTEST_SKIP() << "command_line.h (tools/cmd_timer) "
                    "is not on the include path: cmd_timer is not built (TESSALOOM_BUILD_TOOLS=OFF)";
}
#endif
