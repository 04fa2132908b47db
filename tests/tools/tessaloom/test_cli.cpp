// tessaloom end to end: round trips through files and pipes, every option,
// the refusals, and the same output whatever the thread count.
#include <filesystem>
#include <map>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#endif

#include "support/corpus.h"
#include "support/test_data.h"
#include "support/tessaloom_run.h"

namespace tslrun {
namespace {

namespace fs = std::filesystem;
using Cli = TessaloomProgram;

// Generated inputs chosen by their structure; sizes around the block size
// of the runs (-B 1K) and far above it.
struct Input {
    const char *name;
    Bytes data;
};
std::vector<Input> generated_inputs() {
    Bytes columns;  // 32-bit little-endian counters: a table of numbers
    for (uint32_t i = 0; i < 20000; ++i)
        for (int k = 0; k < 4; ++k) columns.push_back(uint8_t((i * 37 + 1000) >> (8 * k)));
    return {{"empty", {}},
            {"one byte", {42}},
            {"63 bytes", testsupport::skewed_bytes(63, 1)},
            {"block size", testsupport::skewed_bytes(1024, 2)},
            {"block size + 1", testsupport::skewed_bytes(1025, 3)},
            {"one symbol", Bytes(300000, 'Z')},
            {"random", testsupport::random_bytes(100000, 4)},
            {"runs", testsupport::run_bytes(200000, 5)},
            {"markov", testsupport::markov_bytes(150000, 6)},
            {"u32 columns", columns}};
}

TEST_F(Cli, GeneratedDataRoundTripThroughFilesAndPipes) {
    for (const Input &in : generated_inputs()) {
        for (const char *block : {"1K", "64K"}) {
            SCOPED_TRACE(std::string(in.name) + ", -B " + block);
            // Files: FILE -> FILE.tsl -> FILE again (after removing it).
            const std::string f = write_file("data", in.data);
            ASSERT_EQ(run({"-B", block, "-T", "3", f}).status, 0);
            fs::remove(f);
            Result d = run({"-d", f + ".tsl"});
            ASSERT_EQ(d.status, 0) << d.err;
            EXPECT_EQ(read_file(f), in.data);
            EXPECT_TRUE(fs::exists(f + ".tsl"));  // kept
            fs::remove(f + ".tsl");
            // Pipes: standard input to standard output both ways.
            Result p = run_pipe({"-B", block, "-T", "2"}, {"-d"}, in.data);
            ASSERT_EQ(p.status, 0) << p.err;
            EXPECT_EQ(p.out, in.data);
            EXPECT_TRUE(p.err.empty()) << p.err;  // no progress: stderr is no terminal
        }
    }
}

TEST_F(Cli, CorpusRoundTripsThroughAPipe) {
    SKIP_WITHOUT_CORPUS();
    for (const std::string &name : testsupport::corpus_names()) {
        const Bytes data = testsupport::load_corpus_file(name);
        Result r = run_pipe({"-c", "-B", "256K", "-T", "4"}, {"-dc", "-T", "4"}, data);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_TRUE(r.out == data) << name;
    }
}

TEST_F(Cli, EveryCodecChoiceRoundTrips) {
    const Bytes data = testsupport::markov_bytes(70000, 7);
    for (const char *codec : {"auto", "stored", "rans16:0", "rans16:0x1", "rans16:0xC5", "rans16:0x89.2",
                              "rans16:0x20041", "range:0", "range:0xC1", "range:0x49.4", "range:0x20"}) {
        Result e = run({"-c", "--codec", codec, "-B", "16K"}, data);
        ASSERT_EQ(e.status, 0) << codec << ": " << e.err;
        Result d = run({"-dc"}, e.out);
        EXPECT_EQ(d.status, 0) << codec << ": " << d.err;
        EXPECT_TRUE(d.out == data) << codec;
    }
}

// The level options reach the encoder: every level round-trips, the
// fastest level and a forced codec show in the listing, and --fast and
// --best are -1 and -9.
TEST_F(Cli, LevelsRoundTripAndCodecOverridesThem) {
    Bytes data = testsupport::markov_bytes(60000, 13);
    const Bytes runs = testsupport::run_bytes(60000, 14);
    data.insert(data.end(), runs.begin(), runs.end());
    auto listing = [&](const Bytes &framed) {
        const std::string f = write_file("l.tsl", framed);
        Result l = run({"-l", "-v", f});
        EXPECT_EQ(l.status, 0) << l.err;
        return std::string(l.out.begin(), l.out.end());
    };
    std::map<std::string, Bytes> out;
    for (const char *level : {"-1", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9", "--fast", "--best"}) {
        Result e = run({"-c", level, "-B", "16K"}, data);
        ASSERT_EQ(e.status, 0) << level << ": " << e.err;
        Result d = run({"-dc"}, e.out);
        EXPECT_EQ(d.status, 0) << level << ": " << d.err;
        EXPECT_TRUE(d.out == data) << level;
        out[level] = e.out;
    }
    EXPECT_TRUE(out["--fast"] == out["-1"]);
    EXPECT_TRUE(out["--best"] == out["-9"]);
    EXPECT_EQ(listing(out["-1"]).find("range:"), std::string::npos);
    EXPECT_NE(listing(out["-9"]).find("range:"), std::string::npos) << "the runs favour the arithmetic coder";
    for (const auto &args : std::vector<std::vector<std::string>>{{"-9", "--codec=rans16:0x1"},
                                                                  {"--codec=rans16:0x1", "-9"}}) {
        std::vector<std::string> all = {"-c", "-B", "16K"};
        all.insert(all.end(), args.begin(), args.end());
        Result e = run(all, data);
        ASSERT_EQ(e.status, 0) << e.err;
        const std::string l = listing(e.out);
        EXPECT_NE(l.find("rans16:0x1 "), std::string::npos) << l;
        EXPECT_EQ(l.find("range:"), std::string::npos) << l;
    }
    // Refused levels are usage errors with a message naming them.
    for (const char *bad : {"-0", "-10", "-19"}) {
        Result r = run({bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find(std::string("invalid level '") + bad + "'"), std::string::npos) << r.err;
    }
}

TEST_F(Cli, OutputIsTheSameForEveryThreadCount) {
    Bytes data = testsupport::markov_bytes(600000, 8);
    const Bytes more = testsupport::random_bytes(100000, 9);
    data.insert(data.end(), more.begin(), more.end());
    for (const char *level : {"-5", "-1", "-9"}) {
        Result one = run({"-c", level, "-T", "1", "-B", "8K"}, data);
        ASSERT_EQ(one.status, 0) << one.err;
        for (const char *t : {"2", "8", "0"}) {
            Result r = run({"-c", level, "-T", t, "-B", "8K"}, data);
            EXPECT_EQ(r.status, 0) << level << " -T " << t;
            EXPECT_TRUE(r.out == one.out) << level << " -T " << t;
            Result d = run({"-dc", "-T", t}, one.out);
            EXPECT_TRUE(d.out == data) << level << " -T " << t;
        }
    }
}

TEST_F(Cli, FileOptions) {
    const Bytes data = testsupport::skewed_bytes(5000, 10);
    const std::string f = write_file("a.txt", data), z = f + ".tsl";
    // Default: keep the input; an existing output is refused without -f.
    ASSERT_EQ(run({f}).status, 0);
    EXPECT_TRUE(fs::exists(f));
    const Bytes first = read_file(z);
    Result again = run({f});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    EXPECT_EQ(read_file(z), first);
    // -f overwrites; --rm removes the input; -k keeps it again.
    EXPECT_EQ(run({"-f", "--rm", f}).status, 0);
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(read_file(z), first);
    EXPECT_EQ(run({"-d", "--rm", "-k", z}).status, 0);
    EXPECT_TRUE(fs::exists(z));
    EXPECT_EQ(read_file(f), data);
    // -d on a name without .tsl is refused; -c writes to standard output
    // instead and then any name works.
    const std::string other = write_file("other.bin", first);
    Result bad = run({"-d", other});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("suffix"), std::string::npos) << bad.err;
    Result c = run({"-dc", other});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, data);
    // Compressing a .tsl file again needs -f.
    EXPECT_EQ(run({z}).status, 1);
    // Several files: each handled, a failure does not stop the others.
    fs::remove(z);
    const std::string g = write_file("b.txt", data);
    Result many = run({f, path("missing"), g});
    EXPECT_EQ(many.status, 1);
    EXPECT_TRUE(fs::exists(f + ".tsl"));
    EXPECT_TRUE(fs::exists(g + ".tsl"));
    EXPECT_NE(many.err.find("missing"), std::string::npos);
    // A folder is refused.
    fs::create_directories(path("dir"));
    EXPECT_EQ(run({path("dir")}).status, 1);
}

TEST_F(Cli, TestListAndMessages) {
    const Bytes data = testsupport::markov_bytes(40000, 11);
    const std::string f = write_file("m.bin", data);
    ASSERT_EQ(run({"-B", "16K", f}).status, 0);
    Result t = run({"-t", f + ".tsl"});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(t.out.empty());
    EXPECT_TRUE(t.err.empty()) << t.err;
    // -l: a heading and one line per file (blocks, framed and raw sizes,
    // ratio, codecs, name); -l -v: each block, the totals, the choices.
    Result l = run({"-l", f + ".tsl"});
    ASSERT_EQ(l.status, 0) << l.err;
    const std::string listing(l.out.begin(), l.out.end());
    const size_t heading = listing.find('\n');
    ASSERT_NE(heading, std::string::npos) << listing;
    EXPECT_NE(listing.substr(0, heading).find("compressed"), std::string::npos) << listing;
    const std::string line = listing.substr(heading + 1);
    const uintmax_t framed = fs::file_size(f + ".tsl");
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << listing;
    char expected[160];
    std::snprintf(expected, sizeof expected, "%8d %14ju %14d %7.3f  ", 3, framed, 40000, 40000.0 / double(framed));
    EXPECT_EQ(line.rfind(expected, 0), 0u) << listing;
    // The default level codes with the 4x16 coder only.
    EXPECT_NE(line.find("rans16"), std::string::npos) << listing;
    EXPECT_EQ(line.find("range"), std::string::npos) << listing;
    EXPECT_NE(line.find(f + ".tsl\n"), std::string::npos) << listing;
    Result lv = run({"-l", "-v", f + ".tsl"});
    ASSERT_EQ(lv.status, 0) << lv.err;
    const std::string table(lv.out.begin(), lv.out.end());
    EXPECT_NE(table.find("total: 3 blocks, 40000 bytes"), std::string::npos) << table;
    EXPECT_NE(table.find("rans16:0x"), std::string::npos) << table;
    EXPECT_EQ(table.find("range:"), std::string::npos) << table;
    // Several files: a line each, then their total.
    Result two = run({"-l", f + ".tsl", f + ".tsl"});
    const std::string both(two.out.begin(), two.out.end());
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 4) << both;
    EXPECT_NE(both.find(" 80000 "), std::string::npos) << both;
    EXPECT_NE(both.find("2 files\n"), std::string::npos) << both;
    // -v reports sizes; -q silences even errors' chatter but not the status.
    Result v = run({"-v", "-c", f});
    EXPECT_NE(v.err.find("40000 ->"), std::string::npos) << v.err;
    Result q = run({"-q", "-c", f});
    EXPECT_TRUE(q.err.empty()) << q.err;
    Result h = run({"-h"});
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(std::string(h.out.begin(), h.out.end()).find("Usage: tessaloom"), std::string::npos);
    Result ver = run({"-V"});
    EXPECT_EQ(ver.status, 0);
    EXPECT_EQ(std::string(ver.out.begin(), ver.out.end()).rfind("tessaloom ", 0), 0u);
}

TEST_F(Cli, UsageErrorsExitWith2) {
    const std::vector<std::vector<std::string>> cases = {
        {"-x"}, {"--nope"}, {"-T"}, {"-T", "x"}, {"-T", "-1"}, {"-T", "4x"}, {"-T", "5000"},
        {"-B", "512"}, {"-B", "2G"}, {"-B", "1Q"}, {"-B", ""}, {"--codec", "zip"}, {"--codec", "rans16:"},
        {"--codec", "rans16:0x1.0"}, {"--codec", "rans16:0x1.256"}, {"--codec", "range:0x4"},
        {"--codec=range:1x"}, {"--force=1"}, {"--threads"}, {"-", "-"}};
    for (const auto &args : cases) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << args[0] << (args.size() > 1 ? " " + args[1] : "");
        EXPECT_NE(r.err.find("tessaloom -h"), std::string::npos) << r.err;
    }
    // Accepted forms of the same options.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"-T4", "-B4M"}, {"--threads=0", "--block-size=64KiB"}, {"-B", "0x400"}, {"--codec=range:0xC1"}}) {
        Result r = run(args, {1, 2, 3});
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
}

// Damaged or foreign streams: status 1, a message naming what is wrong, and
// no output file left behind (neither under the final name nor a temporary).
TEST_F(Cli, DamagedStreamsAreRefusedAndLeaveNoOutput) {
    const Bytes data = testsupport::markov_bytes(5000, 12);
    Result e = run({"-c", "-B", "1K", "--codec", "stored"}, data);
    ASSERT_EQ(e.status, 0);
    const Bytes good = e.out;
    ASSERT_EQ(good.size(), 16 + 5 * 24 + 5000 + 24u);
    struct Case {
        const char *name;
        Bytes stream;
        const char *message;
    };
    auto flipped = [&](size_t at, uint8_t bit) {
        Bytes b = good;
        b[at] ^= bit;
        return b;
    };
    const Bytes no_end(good.begin(), good.end() - 24);
    const Bytes cut(good.begin(), good.end() - 24 - 100);
    Bytes foreign = good;
    foreign[0] = 'P';
    Bytes newer = good;
    newer[4] = 2;
    std::vector<Case> cases = {
        {"wrong magic", foreign, "wrong magic"},
        {"unknown version", newer, "unknown format version 2"},
        {"raw data flipped", flipped(16 + 24 + 1024 + 24 + 7, 0x10), "block 1 (record at byte 1064): checksum mismatch"},
        {"record flipped", flipped(16 + 24 + 1024 + 9, 0x01), "block 1 (record at byte 1064): record checksum"},
        {"missing end", no_end, "after block 4 without an end record"},
        {"cut in a block", cut, "block 4 (record at byte 4208): truncated coded data"},
        {"empty", {}, "empty input"},
        {"trailing bytes", [&] { Bytes b = good; b.push_back(0); return b; }(), "trailing data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = write_file("bad.tsl", c.stream);
        Result d = run({"-d", f});
        EXPECT_EQ(d.status, 1);
        EXPECT_NE(d.err.find(c.message), std::string::npos) << d.err;
        Result t = run({"-t", f});
        EXPECT_EQ(t.status, 1);
        const std::vector<std::string> left = files();
        EXPECT_EQ(left, std::vector<std::string>{"bad.tsl"});
        fs::remove(f);
    }
    // Two frames one after the other are one stream.
    Bytes twice = good;
    twice.insert(twice.end(), good.begin(), good.end());
    Result d = run({"-dc"}, twice);
    EXPECT_EQ(d.status, 0) << d.err;
    Bytes data2 = data;
    data2.insert(data2.end(), data.begin(), data.end());
    EXPECT_TRUE(d.out == data2);
}

#if !defined(_WIN32)
// An interruption while a file is being written (Ctrl-C, kill) leaves neither
// the temporary beside the output nor the output.  The input is a named pipe
// the test holds open, so the program is surely still waiting for data, its
// temporary created, when the signal arrives.
TEST_F(Cli, InterruptionLeavesNoTemporaryBehind) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const std::string fifo = path("feed");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // A cross build's program runs under its emulator (which passes the
        // signal on and ends as the program ends).
        std::vector<std::string> words = testsupport::program_launcher();
        // -f: a FIFO is read only when asked.
        words.insert(words.end(), {program(), "-f", "-T", "2", "-B", "1K", fifo});
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string err = path("run_capture_signal_err");
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // Only async-signal-safe calls between fork and exec.  The test
            // program may have been started with the signals ignored.
            signal(sig, SIG_DFL);
            const int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (ferr < 0) _exit(127);
            dup2(ferr, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(child, 0);
        // A program that ends before it should (it did not start, or it
        // failed) fails the test instead of leaving the waits below waiting.
        auto ended_early = [&] {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) != child) return false;
            const Bytes said = read_file(err);
            ADD_FAILURE() << "the program ended early, status " << status << ": "
                          << std::string(said.begin(), said.end());
            return true;
        };
        // Opened without blocking, so that the wait for the program to open
        // its end can watch it: no reader yet is ENXIO.
        int feed = -1;
        while ((feed = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
            ASSERT_EQ(errno, ENXIO) << std::strerror(errno);
            if (ended_early()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(fcntl(feed, F_SETFL, fcntl(feed, F_GETFL) & ~O_NONBLOCK), 0);
        // A few blocks' worth, so that blocks are in flight as well.
        const Bytes data = testsupport::skewed_bytes(10000, 7);
        ASSERT_EQ(write(feed, data.data(), data.size()), ssize_t(data.size()));
        // The temporary appears once the output is opened; waited for
        // without a deadline that could pass by chance (ctest's time-out
        // ends a hung run).
        auto temporaries = [&] {
            int n = 0;
            for (const std::string &f : files()) n += f.rfind("feed.tsl.tessaloom-tmp", 0) == 0;
            return n;
        };
        while (temporaries() == 0) {
            if (ended_early()) {
                close(feed);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(kill(child, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(feed);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        const Bytes said = read_file(err);
        EXPECT_EQ(files(), std::vector<std::string>{"feed"}) << std::string(said.begin(), said.end());
        fs::remove(fifo);
    }
}
#endif

}  // namespace
}  // namespace tslrun
