// tessaloom's handling of files as gzip and zstd users expect it: the
// output takes the input's attributes, -o names the output, -r walks
// folders, -l gives a line per file.
#include <algorithm>
#include <filesystem>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "support/test_data.h"
#include "support/tessaloom_run.h"

namespace tslrun {
namespace {

namespace fs = std::filesystem;
using Cli = TessaloomProgram;

// The output takes the input's modification time and permission bits, both
// ways.  A whole second, which every platform keeps; the permissions are
// POSIX only (Windows has none beyond read-only).
TEST_F(Cli, OutputTakesTheInputsTimeAndPermissions) {
    const Bytes data = testsupport::markov_bytes(20000, 30);
    const std::string f = write_file("kept.dat", data), z = f + ".tsl";
    const fs::file_time_type when = fs::last_write_time(f) - std::chrono::hours(24 * 400);
    const fs::file_time_type then = std::chrono::floor<std::chrono::seconds>(when);
    fs::last_write_time(f, then);
#if !defined(_WIN32)
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(f, mode);
#endif
    ASSERT_EQ(run({f}).status, 0);
    const fs::file_time_type later = std::chrono::floor<std::chrono::seconds>(when + std::chrono::hours(30));
    fs::remove(f);
    for (const std::string &made : {z, f}) {
        SCOPED_TRACE(made);
        if (made == f) {
            // Decompression: the restored file takes the .tsl file's time,
            // set apart here so that it is surely not the original's.
            fs::last_write_time(z, later);
            Result d = run({"-d", z});
            ASSERT_EQ(d.status, 0) << d.err;
            EXPECT_EQ(read_file(f), data);
        }
        EXPECT_TRUE(fs::last_write_time(made) == (made == z ? then : later));
#if !defined(_WIN32)
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::mask, mode);
#endif
    }
}

// -o names the output of a single input, both ways, with the usual
// refusals; "-o -" is standard output.
TEST_F(Cli, OutputNamedByDashO) {
    const Bytes data = testsupport::markov_bytes(30000, 31);
    const std::string f = write_file("in.bin", data), z = path("packed"), back = path("unpacked");
    ASSERT_EQ(run({"-o", z, f}).status, 0);
    EXPECT_FALSE(fs::exists(f + ".tsl"));
    Result d = run({"-d", "-o", back, z});  // no .tsl suffix needed
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(read_file(back), data);
    Result p = run({"-d", "-o", "-", z});
    EXPECT_EQ(p.out, data);
    Result in = run({"-o", path("from_stdin.tsl")}, data);  // standard input to a file
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(read_file(path("from_stdin.tsl")), read_file(z));
    // An existing output needs -f; the input itself is never the output.
    Result again = run({"-o", z, f});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    Result self = run({"-f", "-o", f, f});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("is the output named by -o"), std::string::npos) << self.err;
    EXPECT_EQ(read_file(f), data);
    // Usage errors: more than one input, or with -r, -c, -t, -l.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"-o", z, f, f}, {"-r", "-o", z, f}, {"-c", "-o", z, f}, {"-t", "-o", z, z}, {"-l", "-o", z, z}, {"-o"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << r.err;
        EXPECT_NE(r.err.find("tessaloom -h"), std::string::npos) << r.err;
    }
}

// -r: the regular files under folders, recursively; .tsl files are not
// compressed again, files without the suffix not decompressed; links and
// other non-regular entries are skipped (a FIFO would otherwise hang the
// run).  Without -r a folder is skipped with a message.
TEST_F(Cli, RecursiveWalksFolders) {
    const Bytes a = testsupport::markov_bytes(9000, 32), b = testsupport::skewed_bytes(7000, 33);
    fs::create_directories(path("top/sub/deeper"));
    write_file("top/a.txt", a);
    write_file("top/sub/deeper/b.txt", b);
    write_file("top/sub/old.tsl", {1, 2, 3});
#if !defined(_WIN32)
    fs::create_symlink(path("top/a.txt"), path("top/link"));
    fs::create_directory_symlink(path("top/sub"), path("top/loop"));
    ASSERT_EQ(mkfifo(path("top/sub/fifo").c_str(), 0600), 0);
#endif
    Result no_r = run({path("top")});
    EXPECT_EQ(no_r.status, 1);
    EXPECT_NE(no_r.err.find("is a directory, skipped (use -r"), std::string::npos) << no_r.err;
    Result c = run({"-r", "--rm", path("top")});
    EXPECT_EQ(c.status, 0) << c.err;
    std::vector<std::string> made;
    for (const auto &e : fs::recursive_directory_iterator(path("top")))
        made.push_back(e.path().lexically_relative(path("top")).generic_string());
    std::sort(made.begin(), made.end());
#if !defined(_WIN32)
    const std::vector<std::string> expected = {"a.txt.tsl", "link", "loop", "sub", "sub/deeper",
                                               "sub/deeper/b.txt.tsl", "sub/fifo", "sub/old.tsl"};
#else
    const std::vector<std::string> expected = {"a.txt.tsl", "sub", "sub/deeper", "sub/deeper/b.txt.tsl",
                                               "sub/old.tsl"};
#endif
    EXPECT_EQ(made, expected);
    // Back: only the .tsl files are taken; old.tsl is no stream and fails,
    // the others are restored.
    Result d = run({"-d", "-r", path("top")});
    EXPECT_EQ(d.status, 1);
    EXPECT_NE(d.err.find("old.tsl: "), std::string::npos) << d.err;
    EXPECT_EQ(read_file(path("top/a.txt")), a);
    EXPECT_EQ(read_file(path("top/sub/deeper/b.txt")), b);
}

}  // namespace
}  // namespace tslrun
