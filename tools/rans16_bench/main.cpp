// rans16_bench [-o flags] [-d] [-t] [-r] [-c cpu_mask] [input [output]]
//
// Options are read first, then the files are opened, then exactly one mode
// runs: test mode with -t (where -d has no effect and -r only changes how the
// input is loaded), else raw mode with -r, else block mode.
#include <cstdio>

#include "bench.h"
#include "platform.h"

namespace {

// Closes a named file on every path out of main; the standard streams are
// left to the runtime.
struct FileCloser {
    std::FILE *f = nullptr;
    bool owned = false;
    ~FileCloser() {
        if (owned && f) std::fclose(f);
    }
};

}  // namespace

int main(int argc, char **argv) {
    using namespace rans16_bench;
    platform::set_binary_mode(stdin);
    platform::set_binary_mode(stdout);

    const Options opt = parse_options(argc, argv);

    FileCloser in{stdin, false}, out{stdout, false};
    if (opt.in_name) {
        in.f = std::fopen(opt.in_name, "rb");
        in.owned = true;
        if (!in.f) {
            std::perror(opt.in_name);
            return 1;
        }
    }
    if (opt.out_name) {
        out.f = std::fopen(opt.out_name, "wb");
        out.owned = true;
        if (!out.f) {
            std::perror(opt.out_name);
            return 1;
        }
    }

    int status;
    if (opt.test)
        status = run_test(opt, in.f);
    else if (opt.raw)
        status = run_raw(opt, in.f, out.f);
    else if (opt.decode)
        status = run_blocks_decode(opt, in.f, out.f);
    else
        status = run_blocks_encode(opt, in.f, out.f);

    // A named output that cannot be completed on close (a full disk, say)
    // has lost data: that is a failure, not a success.
    if (out.owned) {
        std::FILE *f = out.f;
        out.f = nullptr;
        if (std::fclose(f) != 0 && status == 0) status = report_write_error(opt);
    }
    return status;
}
