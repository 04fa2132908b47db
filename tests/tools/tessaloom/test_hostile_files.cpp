// tessaloom against inputs and outputs that change or mislead: a file that
// shrinks or grows while it is read, names that are no regular files, full
// disks, the temporaries of killed runs, frames that claim huge blocks.
#include <filesystem>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/test_data.h"
#include "support/tessaloom_run.h"

namespace tslrun {
namespace {

namespace fs = std::filesystem;
using Cli = TessaloomProgram;

#if !defined(_WIN32)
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
#endif

}  // namespace
}  // namespace tslrun
