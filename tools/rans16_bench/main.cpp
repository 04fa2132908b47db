// rans16_bench [-o flags] [-c mask] [-d] [-r] [-t] [input [output]]
//
// Options are read first, then the files are opened, then exactly one mode
// runs: test mode with -t (where -d has no effect and -r only changes how the
// input is loaded), else raw mode with -r, else block mode.  Test mode writes
// nothing and so never opens a named output.
#include <cstdio>

#include "bench.h"
#include "platform.h"
#include "program_files.h"

namespace {

// Closes a named input on every path out of main; standard input is left to
// the runtime.
struct InputCloser {
    std::FILE *f = nullptr;
    ~InputCloser() {
        if (f && f != stdin) std::fclose(f);
    }
};

}  // namespace

int main(int argc, char **argv) {
    using namespace rans16_bench;
    // -h and -V print text; data go through binary streams.
    Options opt;
    if (int status = parse_options(argc, argv, opt); status >= 0) return status;
    platform::set_binary_mode(stdin);
    platform::set_binary_mode(stdout);

    InputCloser in{tool::open_input(opt.in_name)};
    if (!in.f) return 1;
    if (opt.test) return run_test(opt, in.f);

    // Encoded streams are binary; decoded data are the user's own bytes.
    std::FILE *out = tool::open_output(opt.out_name, in.f, opt.in_name, !opt.decode);
    if (!out) return 1;
    int status;
    if (opt.raw)
        status = run_raw(opt, in.f, out);
    else if (opt.decode)
        status = run_blocks_decode(opt, in.f, out);
    else
        status = run_blocks_encode(opt, in.f, out);

    // A named output that cannot be completed on close (a full disk, say)
    // has lost data: that is a failure, not a success.  After a failure the
    // output is closed without a second message.
    if (status != 0) {
        if (opt.out_name) std::fclose(out);
        return status;
    }
    return tool::finish_output(out, opt.out_name) ? 0 : 1;
}
