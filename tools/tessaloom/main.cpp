// tessaloom: compresses files into the framed .tsl format and back.
//
// Each file is handled on its own: a failure is reported (naming the file)
// and the next file is tried; the exit status is 1 if any file failed.  An
// output file is written under a temporary name beside its final one and
// renamed only once complete (files.h), so an interrupted or failed run never
// leaves a partial file under the final name.
#include <tessaloom/rans16.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "options.h"
#include "pipeline.h"
#include "platform.h"
#include "program_files.h"
#include "report.h"

namespace {

namespace fs = std::filesystem;
using tsl::Mode;
using tsl::Options;

constexpr const char *kSuffix = ".tsl";

void message(const std::string &text) { std::fprintf(stderr, "tessaloom: %s\n", text.c_str()); }

bool ends_with_suffix(const std::string &name) {
    return name.size() > std::strlen(kSuffix) && name.ends_with(kSuffix);
}

// One file (or standard input when "-") in the chosen mode; false on failure
// (already reported).  `walked`: found by -r in a folder, never a link to
// follow, whatever -f says.
bool process(const std::string &name, const Options &o, bool walked, tsl::Listing &listing) {
    const bool from_stdin = name == "-";
    const std::string shown = from_stdin ? "stdin" : name;
    auto fail = [&](const std::string &why) {
        message(shown + ": " + why);
        return false;
    };
    // Each failure names the stream it concerns: the input, or the output
    // ("stdout", or the output file's final name).
    std::string out_label = "stdout";
    const bool writes = o.mode == Mode::compress || o.mode == Mode::decompress;
    const bool to_stdout = writes && (o.to_stdout || o.output == "-" || (from_stdin && o.output.empty()));

    // The output's name, and the refusals that come before any work.
    std::string out_name;
    if (writes && !to_stdout) {
        if (!o.output.empty()) {
            out_name = o.output;  // named by -o: no suffix rule
            std::error_code ec;
            if (!from_stdin && fs::equivalent(name, out_name, ec))
                return fail("is the output named by -o; not overwritten");
        } else if (o.mode == Mode::compress) {
            if (ends_with_suffix(name) && !o.force) return fail("already has the " + std::string(kSuffix) + " suffix (use -f to compress it again)");
            out_name = name + kSuffix;
        } else {
            if (!ends_with_suffix(name)) return fail("unknown suffix, expected " + std::string(kSuffix) + " (use -c to decompress to standard output)");
            out_name = name.substr(0, name.size() - std::strlen(kSuffix));
        }
        out_label = out_name;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(out_name, ec)) && !o.force)
            return fail(out_name + " already exists (use -f to overwrite)");
    }
    if (to_stdout && o.mode == Mode::compress && !o.force && platform::is_terminal(stdout))
        return fail("refusing to write compressed data to a terminal (use -f to force)");
    if (o.mode != Mode::compress && from_stdin && !o.force && platform::is_terminal(stdin))
        return fail("refusing to read compressed data from a terminal (use -f to force)");

    tsl::Input in;
    if (std::string e = in.open(name, o.force && !walked); !e.empty()) return fail(e);
    tsl::Output out;
    if (writes) {
        if (to_stdout) out.use_stdout();
        else if (std::string e = out.open(out_name); !e.empty()) {
            message(out_label + ": " + e);
            return false;
        }
    }

    const int threads = o.threads > 0 ? o.threads : platform::usable_processors();
    tsl::Progress progress(o.verbosity > 0 && platform::is_terminal(stderr), shown,
                           in.info().kind == platform::InputInfo::regular ? in.info().size : 0,
                           o.mode == Mode::compress);
    tsl::ProgressFn show = [&progress](const tsl::Totals &t) { progress(t); };
    tsl::Totals totals;
    std::string error;
    tsl::FailedStream failed = tsl::FailedStream::none;
    const uint64_t t0 = platform::choose_tick_clock()();
    if (o.mode == Mode::compress) {
        tsl::EncodeSettings s{o.block_size, threads, o.automatic, o.spec};
        s.level = o.level;
        error = tsl::compress_stream(in.file(), out.file(), s, show, totals, &failed);
    } else {
        tsl::ListFn lister;
        if (o.mode == Mode::list) lister = listing.begin(shown);
        const tsl::DecodeMode mode = o.mode == Mode::decompress ? tsl::DecodeMode::decode
                                     : o.mode == Mode::test     ? tsl::DecodeMode::test
                                                                : tsl::DecodeMode::list;
        const uint64_t limit = o.memory_limit ? o.memory_limit : tsl::default_memory_limit(platform::usable_processors());
        error = tsl::decompress_stream(in.file(), out.file(), mode, threads, show, lister, totals, &failed, limit);
    }
    if (error.empty() && std::ferror(in.file())) error = std::string("read error: ") + std::strerror(errno);
    // A regular file must yield exactly the bytes it held when it was
    // opened: one that shrank or grew meanwhile (still being written, cut by
    // another program) was read in part, and its output is neither the old
    // nor the new file.  The output is then not committed (the temporary is
    // removed) and --rm keeps the input.
    const uint64_t consumed = o.mode == Mode::compress ? totals.raw : totals.framed;
    if (error.empty() && in.info().kind == platform::InputInfo::regular && consumed != in.info().size)
        error = "file changed size while being read (" + std::to_string(in.info().size) + " bytes when opened, " +
                std::to_string(consumed) + " read); output discarded";
    if (error.empty() && writes) {
        error = out.commit(from_stdin ? nullptr : &in.info());
        if (!error.empty()) failed = tsl::FailedStream::output;
    }
    if (!error.empty() && failed == tsl::FailedStream::output) {
        message(out_label + ": " + error);
        return false;
    }
    if (!error.empty()) return fail(error);

    const double secs = double(platform::choose_tick_clock()() - t0) / 1e7;
    const double ratio = totals.framed ? double(totals.raw) / double(totals.framed) : 0.0;
    if (o.mode == Mode::list) {
        listing.end(shown, totals);
    } else if (o.verbosity >= 2) {
        std::fprintf(stderr, "%s: %llu -> %llu bytes, ratio %.3f, %llu blocks, %.1f MB/s\n", shown.c_str(),
                     (unsigned long long)(o.mode == Mode::compress ? totals.raw : totals.framed),
                     (unsigned long long)(o.mode == Mode::compress ? totals.framed : totals.raw), ratio,
                     (unsigned long long)totals.blocks, secs > 0 ? double(totals.raw) / secs / 1e6 : 0.0);
    }
    if (o.verbosity >= 2 && totals.fewest_threads && totals.fewest_threads < threads)
        std::fprintf(stderr, "%s: decoded on %d threads instead of %d, to stay within the memory limit\n",
                     shown.c_str(), totals.fewest_threads, threads);
    if (o.mode == Mode::test && o.verbosity >= 2) std::fprintf(stderr, "%s: OK\n", shown.c_str());
    if (o.remove_input && writes && !to_stdout && !from_stdin) {
        in.close();
        std::error_code ec;
        if (!fs::remove(name, ec)) return fail("cannot remove the input: " + ec.message());
    }
    return true;
}

// -r: the regular files under a folder, in name order, as zstd takes them:
// links (to files or folders) and other non-regular entries are skipped,
// and so are, when compressing, names with the .tsl suffix and, when
// decompressing, names without it.  -v names what is skipped.  False when a
// file failed or a folder could not be read.
bool walk(const std::string &top, const Options &o, tsl::Listing &listing) {
    std::vector<std::string> names;
    std::error_code ec;
    bool ok = true;
    fs::recursive_directory_iterator it(top, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        const std::string name = it->path().string();
        if (fs::is_directory(st)) continue;
        const char *skip = !fs::is_regular_file(st)                                ? "not a regular file"
                           : o.mode == Mode::compress && ends_with_suffix(name)    ? "already compressed"
                           : o.mode != Mode::compress && !ends_with_suffix(name) ? "no .tsl suffix"
                                                                                   : nullptr;
        if (!skip) names.push_back(name);
        else if (o.verbosity >= 2) message(name + ": " + skip + ", skipped");
    }
    if (ec) {
        message(top + ": cannot read the folder: " + ec.message());
        ok = false;
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        if (!process(name, o, true, listing)) ok = false;
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    platform::set_binary_mode(stdin);
    platform::set_binary_mode(stdout);
    Options o;
    if (std::string e = tsl::parse_options(argc, argv, o); !e.empty()) {
        message(e);
        std::fprintf(stderr, "Try 'tessaloom -h' for help.\n");
        return 2;
    }
    if (o.help) {
        std::fputs(tsl::usage_text(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("tessaloom %s (framed format version %u, library %s)\n", TESSALOOM_PROGRAM_VERSION,
                    unsigned(TESSALOOM_FRAME_VERSION), codec_version());
        return 0;
    }
    if (o.files.empty()) o.files.push_back("-");
    int stdin_uses = 0;
    for (const std::string &f : o.files) stdin_uses += f == "-";
    if (stdin_uses > 1) {
        message("standard input given more than once");
        std::fprintf(stderr, "Try 'tessaloom -h' for help.\n");
        return 2;
    }
    if (!o.output.empty() && (o.files.size() != 1 || o.recursive || o.to_stdout ||
                              (o.mode != Mode::compress && o.mode != Mode::decompress))) {
        message("-o needs a single input file, without -r, -c, -t or -l");
        std::fprintf(stderr, "Try 'tessaloom -h' for help.\n");
        return 2;
    }
    int status = 0;
    tsl::Listing listing(o.verbosity >= 2);
    for (const std::string &f : o.files) {
        std::error_code ec;
        if (o.recursive && f != "-" && fs::is_directory(fs::symlink_status(f, ec))) {
            if (!walk(f, o, listing)) status = 1;
        } else if (!process(f, o, false, listing)) {
            status = 1;
        }
    }
    if (o.mode == Mode::list) listing.finish();
    if (std::fflush(stdout) != 0) {
        message(std::string("stdout: write error: ") + std::strerror(errno));
        status = 1;
    }
    return status;
}
