// tessaloom's handling of files as gzip and zstd users expect it: the
// output takes the input's attributes, -o names the output, -r walks
// folders, -l gives a line per file.
#include <filesystem>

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

}  // namespace
}  // namespace tslrun
