// tessaloom against inputs and outputs that change or mislead: a file that
// shrinks or grows while it is read, names that are no regular files, full
// disks, the temporaries of killed runs, frames that claim huge blocks.
#include <filesystem>
#include <fstream>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "frame/format.h"
#include "support/test_data.h"
#include "support/tessaloom_run.h"

namespace tslrun {
namespace {

namespace fs = std::filesystem;
using Cli = TessaloomProgram;

// A few hundred bytes that claim 1 GiB blocks: refused from the frame
// header, before any block is allocated, unless --memory allows one thread
// (and then decoded on as few threads as fit, here to a checksum refusal
// after a short coded stream).  A real file decodes on fewer threads under
// a tight limit, with the same bytes.
TEST_F(Cli, FramesClaimingHugeBlocksAreWeighedAgainstTheMemoryLimit) {
    Bytes bomb(tessaloom::frame::kFileHeaderSize);
    tessaloom::frame::write_file_header(bomb.data(), tessaloom::frame::kMaxBlockSize);
    for (int i = 0; i < 8; ++i) {
        tessaloom::frame::BlockRecord b;
        b.codec = uint8_t(tessaloom::frame::Codec::rans16);
        b.raw_size = tessaloom::frame::kMaxBlockSize;
        b.coded_size = 10;
        uint8_t rec[tessaloom::frame::kRecordSize];
        tessaloom::frame::write_block_record(rec, b);
        bomb.insert(bomb.end(), rec, rec + sizeof rec);
        bomb.insert(bomb.end(), 10, uint8_t(i));
    }
    uint8_t end[tessaloom::frame::kRecordSize];
    tessaloom::frame::write_end_record(end, {8, uint64_t(8) * tessaloom::frame::kMaxBlockSize});
    bomb.insert(bomb.end(), end, end + sizeof end);
    const std::string f = write_file("bomb.tsl", bomb);
    for (const char *mode : {"-dc", "-t"}) {
        SCOPED_TRACE(mode);
        Result r = run({mode, "-T", "6", f});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(f + ": frame of 1073741824-byte blocks needs 2048 MiB, more than the memory limit"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // Listing decodes nothing: not limited.
    EXPECT_EQ(run({"-l", f}).status, 0);
    // A record claiming more than its frame's block size is refused from the
    // record, whatever the limit.
    Bytes liar = bomb;
    tessaloom::frame::write_file_header(liar.data(), tessaloom::frame::kMinBlockSize);
    Result over = run({"-dc", "--memory=1G", write_file("liar.tsl", liar)});
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("block 0 (record at byte 16): raw size out of range"), std::string::npos) << over.err;

    const Bytes data = testsupport::markov_bytes(200000, 26);
    const std::string g = write_file("g.bin", data);
    ASSERT_EQ(run({"-B", "64K", g}).status, 0);
    // 64 KiB blocks: 2 x 64 KiB per job, 4 jobs per thread (1 for one).
    struct Case {
        const char *memory;
        int threads;
    };
    for (const Case &c : {Case{"1M", 2}, Case{"3M", 6}, Case{"4M", 8}, Case{"1G", 8}}) {
        SCOPED_TRACE(c.memory);
        Result r = run({"-dc", "-v", "-T", "8", std::string("--memory=") + c.memory, g + ".tsl"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == data);
        const std::string note = "decoded on " + std::to_string(c.threads) + " threads instead of 8";
        EXPECT_EQ(r.err.find(note) != std::string::npos, c.threads < 8) << r.err;
    }
    // A frame of 1 MiB blocks needs 2 MiB even on one thread.
    ASSERT_EQ(run({"-f", "-B", "1M", g}).status, 0);
    Result tight = run({"-t", "-T", "1", "--memory=1M", g + ".tsl"});
    EXPECT_EQ(tight.status, 1);
    EXPECT_NE(tight.err.find("needs 2 MiB, more than the memory limit of 1 MiB"), std::string::npos) << tight.err;
    EXPECT_EQ(run({"-t", "--memory=512K", g + ".tsl"}).status, 2);
}

#if !defined(_WIN32)
// A full disk (/dev/full) under standard output: the message names the
// stream that failed, "stdout", whichever way the data go.
TEST_F(Cli, WriteErrorsNameTheOutput) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const Bytes data = testsupport::markov_bytes(300000, 23);
    const std::string f = write_file("c.tsv", data);
    ASSERT_EQ(run({f}).status, 0);
    const std::string z = f + ".tsl";
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"-c", f}, {"-d", "-c", z}, {"-d", "-c", "-T", "4", z}, {"-c", "-"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        progrun::Launch launch;
        launch.args = args;
        launch.stdout_path = "/dev/full";
        Result r = start(launch, data);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("tessaloom: stdout: write error: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find(f), std::string::npos) << r.err;
    }
}

// A run of the program whose standard output is a pipe the test reads when
// it chooses: until then the program blocks once the pipe is full, which
// holds it at a known point of its input without any timing.
class HeldRun {
public:
    HeldRun(const std::vector<std::string> &args, const std::string &err_path) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> words = testsupport::program_launcher();
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::fflush(nullptr);
        child_ = fork();
        if (child_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            const int ferr = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fin = open("/dev/null", O_RDONLY);
            if (ferr < 0 || fin < 0) _exit(127);
            dup2(fin, 0);
            dup2(fds[1], 1);
            dup2(ferr, 2);
            close(fds[0]);
            close(fds[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
    }
    ~HeldRun() {
        if (out_ >= 0) close(out_);
        if (child_ > 0 && status_ == -2) waitpid(child_, nullptr, 0);
    }
    bool started() const { return child_ > 0 && out_ >= 0; }
    // Reads the first byte written: from then on the program has opened its
    // input.
    bool wait_for_output() {
        uint8_t b;
        if (read(out_, &b, 1) != 1) return false;
        out_bytes_.push_back(b);
        return true;
    }
    // Reads the rest and waits for the end; the exit status (-1 when the
    // program did not exit normally).
    int finish() {
        uint8_t buf[65536];
        for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) out_bytes_.insert(out_bytes_.end(), buf, buf + n);
        int status = 0;
        waitpid(child_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    pid_t child_ = -1;
    int out_ = -1;
    int status_ = -2;
    Bytes out_bytes_;
};

// A regular input that shrinks or grows while it is read is refused: the
// program holds its input size from the start, and the output written so far
// is neither file.  With -c -T 1 -B 1K and stored blocks, each 1 KiB read
// is written before the next is read, so a held pipe (64 KiB) stops the
// program within the first few hundred KiB of the 8 MiB input, whatever the
// scheduling; the change then lies ahead of the reading.
TEST_F(Cli, InputThatChangesSizeWhileReadIsRefused) {
    struct Case {
        const char *name;
        uintmax_t size_after;
    };
    const uintmax_t size = 8u << 20;
    for (const Case &c : {Case{"shrinks", 1u << 20}, Case{"grows", size + 4096}}) {
        SCOPED_TRACE(c.name);
        const std::string f = write_file("changing.bin", testsupport::random_bytes(size, 21));
        HeldRun run({program(), "-c", "-T", "1", "-B", "1K", "--codec", "stored", f}, path("held_err"));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.wait_for_output());
        fs::resize_file(f, c.size_after);
        EXPECT_EQ(run.finish(), 1);
        const Bytes said = read_file(path("held_err"));
        const std::string err(said.begin(), said.end());
        EXPECT_NE(err.find(f + ": file changed size while being read"), std::string::npos) << err;
        fs::remove(path("held_err"));
    }
}

// The same refusal with an output file: neither the output nor a temporary
// is left, and --rm keeps the input.  A file of /proc reports a size of 0
// and reads as more, which is the growing input without any timing; it is
// named through a link (followed with -f), so that the output lands here.
TEST_F(Cli, ChangedInputLeavesNoOutputAndIsKept) {
    const std::string proc = "/proc/self/status";
    if (!fs::exists(proc)) GTEST_SKIP() << "no /proc";
    const std::string link = path("status");
    fs::create_symlink(proc, link);
    Result r = run({"-f", "--rm", link});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(link + ": file changed size while being read"), std::string::npos) << r.err;
    EXPECT_EQ(files(), std::vector<std::string>{"status"});
}

// Names that are no regular file: skipped with a message naming them unless
// -f (a directory even then); standard input stays allowed.  With -f a link
// is followed (the output lands beside the link) and a FIFO is read once a
// writer comes.
TEST_F(Cli, NonRegularInputsNeedForce) {
    const Bytes data = testsupport::skewed_bytes(3000, 22);
    struct Case {
        const char *name;
        bool force;
        const char *message;  // null: accepted
    };
    const Case cases[] = {
        {"fifo", false, "is not a regular file, skipped (use -f to read it)"},
        {"fifo", true, nullptr},
        {"link", false, "is a symbolic link, skipped (use -f to follow it)"},
        {"link", true, nullptr},
        {"dir", false, "is a directory, skipped"},
        {"dir", true, "is a directory, skipped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.force ? " -f" : ""));
        const std::string target = write_file("target", data);
        const std::string name = path(c.name);
        if (std::string(c.name) == "fifo") {
            ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
        }
        if (std::string(c.name) == "link") fs::create_symlink(target, name);
        if (std::string(c.name) == "dir") fs::create_directory(name);
        // The FIFO's writer: opening blocks until the program opens its end,
        // which happens only when it is to be read.
        pid_t writer = -1;
        if (std::string(c.name) == "fifo" && c.force) {
            std::fflush(nullptr);
            writer = fork();
            if (writer == 0) {
                const int fd = open(name.c_str(), O_WRONLY);
                const bool ok = fd >= 0 && write(fd, data.data(), data.size()) == ssize_t(data.size());
                _exit(ok ? 0 : 1);
            }
        }
        std::vector<std::string> args = {name};
        if (c.force) args.insert(args.begin(), "-f");
        Result r = run(args);
        if (writer > 0) {
            int status = 0;
            waitpid(writer, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        if (c.message) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(name + ": " + c.message), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(name + ".tsl"));
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            Result d = run({"-dc", name + ".tsl"});
            EXPECT_EQ(d.out, data);
        }
        fs::remove_all(name);
        fs::remove(name + ".tsl");
        fs::remove(target);
        EXPECT_TRUE(files().empty());
    }
    // A device named directly, with -c: the same rule.
    Result dev = run({"-c", "/dev/null"});
    EXPECT_EQ(dev.status, 1);
    EXPECT_NE(dev.err.find("/dev/null: is not a regular file"), std::string::npos) << dev.err;
    Result forced = run({"-cf", "/dev/null"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out.size(), 40u);  // an empty frame
}

// Entries beside an output that look like temporaries: a later run removes
// only the stale ones of its own form (a process id that names no process,
// regular, unlocked), never a link, what a link names, a folder, a file some
// process holds locked, one of a live process, or a name of another form.
// Process ids above 2^22 (Linux's largest) name no process.
TEST_F(Cli, StaleTemporariesAreRemovedSafely) {
    const std::string victim_dir = path("elsewhere");
    fs::create_directory(victim_dir);
    const std::string victim = victim_dir + "/precious.tsl.tessaloom-tmp9-abcdef";
    { std::ofstream(victim) << "keep"; }
    struct Entry {
        const char *name;
        enum { file, locked, link, folder } kind;
        bool removed;
    };
    const Entry entries[] = {
        {"a.tsl.tessaloom-tmp99999999-abc123", Entry::file, true},
        {"raw.tessaloom-tmp99999998-zz0009", Entry::file, true},  // a decompression's
        {"b.tsl.tessaloom-tmp99999997-zzzzzz", Entry::locked, false},
        {"c.tsl.tessaloom-tmp99999996-abcdef", Entry::link, false},
        {"d.tsl.tessaloom-tmp99999995-abcdef", Entry::folder, false},
        {"e.tsl.tessaloom-tmp99999994-abcde", Entry::file, false},
        {"f.tsl.tessaloom-tmp-abcdef", Entry::file, false},
        {"g.tsl.tmp99999993-abcdef", Entry::file, false},
        {"h.tsl.tessaloom-tmp99999992-ABCDEF", Entry::file, false},
        {"live.tsl.tessaloom-tmp1-abcdef", Entry::file, false},  // process 1 lives
    };
    int held = -1;
    for (const Entry &e : entries) {
        const std::string p = path(e.name);
        switch (e.kind) {
        case Entry::folder: fs::create_directory(p); break;
        case Entry::link: fs::create_symlink(victim, p); break;
        case Entry::file: write_file(e.name, {1, 2, 3}); break;
        case Entry::locked: {
            // Held by this test process for as long as the program runs: a
            // live writer.
            write_file(e.name, {1, 2, 3});
            held = open(p.c_str(), O_RDWR);
            struct flock l = {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            ASSERT_EQ(fcntl(held, F_SETLK, &l), 0);
            break;
        }
        }
    }
    const std::string input = write_file("input", testsupport::skewed_bytes(2000, 24));
    Result r = run({input});
    close(held);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Entry &e : entries)
        EXPECT_EQ(fs::exists(fs::symlink_status(path(e.name))), !e.removed) << e.name;
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(input + ".tsl"));
}

// The real case: a run killed with SIGKILL leaves its temporary; a second
// run meanwhile leaves the live one alone, a run after the kill removes it.
// The first run reads a FIFO the test holds open, so it is surely still
// writing when the others run.
TEST_F(Cli, KilledRunsTemporaryIsRemovedByALaterRun) {
    const std::string fifo = path("feed");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> words = testsupport::program_launcher();
    words.insert(words.end(), {program(), "-f", "-B", "1K", fifo});
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // Opening the write end waits for the program to open the read end.
    const int feed = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    const Bytes data = testsupport::skewed_bytes(5000, 25);
    ASSERT_EQ(write(feed, data.data(), data.size()), ssize_t(data.size()));
    auto temporaries = [&] {
        std::vector<std::string> t;
        for (const std::string &f : files())
            if (f.rfind("feed.tsl.tessaloom-tmp", 0) == 0) t.push_back(f);
        return t;
    };
    // The temporary exists once the output is open, before the first read
    // (waited for without a deadline: ctest's time-out ends a hung run).
    while (temporaries().empty()) {
        int status;
        ASSERT_NE(waitpid(child, &status, WNOHANG), child) << "the program ended early";
        usleep(2000);
    }
    const std::vector<std::string> live = temporaries();
    EXPECT_EQ(live[0].rfind("feed.tsl.tessaloom-tmp" + std::to_string(child) + "-", 0), 0u) << live[0];
    const std::string one = write_file("one", data), two = write_file("two", data);
    EXPECT_EQ(run({one}).status, 0);
    EXPECT_EQ(temporaries(), live);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    waitpid(child, nullptr, 0);
    close(feed);
    EXPECT_EQ(temporaries(), live);  // nothing could remove it
    EXPECT_EQ(run({two}).status, 0);
    EXPECT_TRUE(temporaries().empty());
}
#endif

}  // namespace
}  // namespace tslrun
