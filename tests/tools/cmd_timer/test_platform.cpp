// The platform services behind cmd_timer: the raw command line and the
// monotonic clock in 100-nanosecond units.
#include <gtest/gtest.h>

#if __has_include("platform.h") && __has_include("command_line.h")
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#include <sys/wait.h>
#endif

namespace {

TEST(PlatformTickClock, CountsHundredsOfNanosecondsMonotonically) {
    const platform::TickClock clock = platform::choose_tick_clock();
    ASSERT_NE(clock, nullptr);
    const auto wall0 = std::chrono::steady_clock::now();
    const uint64_t t0 = clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t t1 = clock();
    const auto wall1 = std::chrono::steady_clock::now();
    ASSERT_GE(t1, t0);
    const double ticks_ms = double(t1 - t0) / 1e4;
    const double wall_ms = std::chrono::duration<double, std::milli>(wall1 - wall0).count();
    // Both clocks saw the same sleep; a wrong unit is off by a factor of 10 at
    // least, the coarsest fallback (GetTickCount) by some 16 ms.
    EXPECT_GE(ticks_ms, 30.0);
    EXPECT_NEAR(ticks_ms, wall_ms, 25.0);
}

#ifdef _WIN32
uint64_t g_fake_ticks;

ULONGLONG WINAPI fake_rtl_precise(PULONGLONG performance_counter) {
    *performance_counter = 1;
    return g_fake_ticks;
}
BOOL WINAPI fake_query_unbiased(PULONGLONG t) {
    *t = g_fake_ticks + 1;
    return TRUE;
}

struct Offer {
    bool precise, unbiased;
};
Offer g_offer;
std::vector<std::string> g_asked;

void *fake_lookup(const char *library, const char *name) {
    g_asked.push_back(std::string(library) + "!" + name);
    const std::string n = name;
    if (n == "RtlGetInterruptTimePrecise" && g_offer.precise)
        return reinterpret_cast<void *>(fake_rtl_precise);
    if (n == "QueryUnbiasedInterruptTime" && g_offer.unbiased)
        return reinterpret_cast<void *>(fake_query_unbiased);
    return nullptr;
}

TEST(PlatformTickClock, WindowsFallsBackInOrder) {
    g_fake_ticks = 123456789;
    g_offer = {true, true};
    g_asked.clear();
    EXPECT_EQ(platform::choose_tick_clock_with(fake_lookup)(), 123456789u);
    EXPECT_EQ(g_asked, std::vector<std::string>{"ntdll.dll!RtlGetInterruptTimePrecise"});

    g_offer = {false, true};
    g_asked.clear();
    EXPECT_EQ(platform::choose_tick_clock_with(fake_lookup)(), 123456790u);
    EXPECT_EQ(g_asked, (std::vector<std::string>{"ntdll.dll!RtlGetInterruptTimePrecise",
                                                 "kernel32.dll!QueryUnbiasedInterruptTime"}));

    // Neither: milliseconds since boot, scaled to 100-ns units.
    g_offer = {false, false};
    const uint64_t before = uint64_t(GetTickCount()) * 10000;
    const uint64_t t = platform::choose_tick_clock_with(fake_lookup)();
    const uint64_t after = uint64_t(GetTickCount()) * 10000;
    EXPECT_EQ(t % 10000, 0u);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

TEST(PlatformCommandLine, WindowsLineIsTheSystemsOwn) {
    EXPECT_EQ(platform::raw_command_line(0, nullptr), std::string(GetCommandLineA()));
}

#else  // POSIX

TEST(PlatformCommandLine, ShellQuoteWrapsEveryWord) {
    const struct {
        const char *word, *quoted;
    } cases[] = {
        {"echo", "'echo'"},   {"", "''"},
        {"a b", "'a b'"},     {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"}, {"$HOME;*|`x`\"\\", "'$HOME;*|`x`\"\\'"},
    };
    for (const auto &c : cases) EXPECT_EQ(platform::shell_quote(c.word), c.quoted);
}

TEST(PlatformCommandLine, PosixLineQuotesNameAndArguments) {
    char name[] = "/tmp/dir with \"quotes\"/cmd_timer";
    char a1[] = "echo", a2[] = "it's here";
    char *argv[] = {name, a1, a2, nullptr};
    const std::string line = platform::raw_command_line(3, argv);
    EXPECT_EQ(line, "\"/tmp/dir with quotes/cmd_timer\" 'echo' 'it'\\''s here'");
    EXPECT_EQ(std::string(cmd_timer::extract_command(line.c_str())), "'echo' 'it'\\''s here'");
}

// The point of the quoting: /bin/sh hands the command exactly the words given,
// whatever shell syntax they contain.
TEST(PlatformCommandLine, ShellReceivesTheWordsUnchanged) {
    const std::vector<std::string> words = {
        "printf", "<%s>\\n", "a b", "  lead", "it's", "", "$HOME", "${PATH}", "*", "?",
        ";", "&&", "|", ">out", "<in", "`id`", "$(id)", "\"q\"", "\\", "#c", "~", "a\tb",
        "x=1", "if", "!", "\xC3\xA9t\xC3\xA9",
    };
    std::vector<std::string> storage = {"cmd_timer"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char *> argv;
    for (std::string &s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string line = platform::raw_command_line(int(storage.size()), argv.data());
    const std::string command = cmd_timer::extract_command(line.c_str());

    std::FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    std::string expected;
    for (size_t i = 2; i < words.size(); ++i) expected += "<" + words[i] + ">\n";
    EXPECT_EQ(out, expected) << command;
}

#endif

}  // namespace
#else
// Without the programs' sources this file has nothing to test: one case
// that says so, rather than none.
TEST(PlatformCommandLine, NotBuilt) {
    GTEST_SKIP() << "platform.h (tools/platform) or command_line.h (tools/cmd_timer) "
                    "is not on the include path: the programs are not built "
                    "(TESSALOOM_BUILD_TOOLS=OFF)";
}
#endif
