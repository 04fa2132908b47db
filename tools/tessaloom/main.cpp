// tessaloom: compresses files into the framed .tsl format and back.
//
// Each file is handled on its own: a failure is reported (naming the file)
// and the next file is tried; the exit status is 1 if any file failed.  An
// output file is written under a temporary name beside its final one and
// renamed only once complete, so an interrupted or failed run never leaves a
// partial file under the final name.
#include <tessaloom/rans16.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "options.h"
#include "pipeline.h"
#include "platform.h"
#include "program_files.h"

namespace {

namespace fs = std::filesystem;
using tsl::Mode;
using tsl::Options;

constexpr const char *kSuffix = ".tsl";

void message(const std::string &text) { std::fprintf(stderr, "tessaloom: %s\n", text.c_str()); }

bool ends_with_suffix(const std::string &name) {
    return name.size() > std::strlen(kSuffix) && name.ends_with(kSuffix);
}

// Progress on standard error, at most every 0.2 s, only when it is a
// terminal; the line is cleared at the end.
class Progress {
public:
    Progress(const Options &o, std::string name)
        : on_(o.verbosity > 0 && platform::is_terminal(stderr)), name_(std::move(name)) {
        if (on_) {
            clock_ = platform::choose_tick_clock();
            start_ = last_ = clock_();
        }
    }
    ~Progress() {
        if (on_ && shown_) std::fprintf(stderr, "\r%*s\r", 79, "");
    }
    void operator()(const tsl::Totals &t) {
        if (!on_) return;
        const uint64_t now = clock_();
        if (now - last_ < 2000000) return;  // 100-ns ticks: 0.2 s
        last_ = now;
        shown_ = true;
        const double secs = double(now - start_) / 1e7;
        std::fprintf(stderr, "\r%.40s: %.1f MiB, ratio %.3f, %.1f MB/s   ", name_.c_str(), double(t.raw) / 1048576.0,
                     t.framed ? double(t.raw) / double(t.framed) : 0.0, secs > 0 ? double(t.raw) / secs / 1e6 : 0.0);
        std::fflush(stderr);
    }

private:
    bool on_;
    std::string name_;
    platform::TickClock clock_ = nullptr;
    uint64_t start_ = 0, last_ = 0;
    bool shown_ = false;
};

// An output: standard output, or a temporary file renamed into place by
// commit().  Destroying an output that was not committed removes the file,
// and so does an interruption (Ctrl-C, SIGTERM) while the file is open:
// the temporary is armed for removal from its creation until it is renamed
// or removed.
class Output {
public:
    ~Output() {
        if (file_ && file_ != stdout) {
            std::fclose(file_);
            std::remove(temp_.c_str());
            platform::disarm_interrupt_removal();
        }
    }
    std::FILE *file() const { return file_; }
    void use_stdout() { file_ = stdout; }
    std::string open(const std::string &final_name) {
        final_ = final_name;
        // Beside the final name, so that the rename stays on one file system.
        file_ = tool::create_exclusive(final_name + ".tmp", temp_);
        if (!file_) return "cannot create a file beside " + final_name + ": " + std::strerror(errno);
        platform::arm_interrupt_removal(temp_, file_);
        return {};
    }
    std::string commit(const std::string &source) {
        if (file_ == stdout) return std::fflush(stdout) == 0 ? "" : std::string("write error: ") + std::strerror(errno);
        std::FILE *f = file_;
        file_ = nullptr;
        const bool ok = std::fflush(f) == 0 && !std::ferror(f);
        const int err = errno;
        if (std::fclose(f) != 0 || !ok) {
            const int e = ok ? errno : err;
            std::remove(temp_.c_str());
            platform::disarm_interrupt_removal();
            return std::string("write error: ") + std::strerror(e);
        }
        if (!source.empty()) platform::copy_permissions(source, temp_);
        const bool renamed = platform::rename_replace(temp_, final_);
        const int e = errno;
        if (!renamed) std::remove(temp_.c_str());
        // After the rename: an interruption just before it still removes the
        // temporary; one just after finds no file under that name.
        platform::disarm_interrupt_removal();
        if (!renamed) return "cannot rename the output to " + final_ + ": " + std::strerror(e);
        return {};
    }

private:
    std::FILE *file_ = nullptr;
    std::string temp_, final_;
};

class Input {
public:
    ~Input() { close(); }
    // Closes a named input (Windows cannot remove a file that is open).
    void close() {
        if (file_ && file_ != stdin) std::fclose(file_);
        file_ = nullptr;
    }
    std::FILE *file() const { return file_; }
    std::string open(const std::string &name) {
        if (name == "-") {
            file_ = stdin;
            return {};
        }
        std::error_code ec;
        const auto st = fs::status(name, ec);
        if (ec || !fs::exists(st)) return "cannot open: " + std::string(std::strerror(ENOENT));
        if (fs::is_directory(st)) return "is a directory";
        file_ = std::fopen(name.c_str(), "rb");
        if (!file_) return std::string("cannot open: ") + std::strerror(errno);
        return {};
    }

private:
    std::FILE *file_ = nullptr;
};

void list_header() { std::printf("%8s %14s  %-18s %10s %10s %7s\n", "block", "offset", "codec", "raw", "coded", "ratio"); }

// One file (or standard input when "-") in the chosen mode; false on failure
// (already reported).
bool process(const std::string &name, const Options &o) {
    const bool from_stdin = name == "-";
    const std::string shown = from_stdin ? "(stdin)" : name;
    auto fail = [&](const std::string &why) {
        message(shown + ": " + why);
        return false;
    };
    const bool writes = o.mode == Mode::compress || o.mode == Mode::decompress;
    const bool to_stdout = writes && (o.to_stdout || from_stdin);

    // The output's name, and the refusals that come before any work.
    std::string out_name;
    if (writes && !to_stdout) {
        if (o.mode == Mode::compress) {
            if (ends_with_suffix(name) && !o.force) return fail("already has the " + std::string(kSuffix) + " suffix (use -f to compress it again)");
            out_name = name + kSuffix;
        } else {
            if (!ends_with_suffix(name)) return fail("unknown suffix, expected " + std::string(kSuffix) + " (use -c to decompress to standard output)");
            out_name = name.substr(0, name.size() - std::strlen(kSuffix));
        }
        std::error_code ec;
        if (fs::exists(fs::symlink_status(out_name, ec)) && !o.force)
            return fail(out_name + " already exists (use -f to overwrite)");
    }
    if (to_stdout && o.mode == Mode::compress && !o.force && platform::is_terminal(stdout))
        return fail("refusing to write compressed data to a terminal (use -f to force)");
    if (o.mode != Mode::compress && from_stdin && !o.force && platform::is_terminal(stdin))
        return fail("refusing to read compressed data from a terminal (use -f to force)");

    Input in;
    if (std::string e = in.open(name); !e.empty()) return fail(e);
    Output out;
    if (writes) {
        if (to_stdout) out.use_stdout();
        else if (std::string e = out.open(out_name); !e.empty()) return fail(e);
    }

    const int threads = o.threads > 0 ? o.threads : platform::usable_processors();
    Progress progress(o, shown);
    tsl::ProgressFn show = [&progress](const tsl::Totals &t) { progress(t); };
    tsl::Totals totals;
    std::string error;
    std::map<std::string, uint64_t> codecs;  // list mode: blocks per choice
    const uint64_t t0 = platform::choose_tick_clock()();
    if (o.mode == Mode::compress) {
        tsl::EncodeSettings s{o.block_size, threads, o.automatic, o.spec};
        s.level = o.level;
        error = tsl::compress_stream(in.file(), out.file(), s, show, totals);
    } else {
        tsl::ListFn lister;
        if (o.mode == Mode::list) {
            std::printf("%s:\n", shown.c_str());
            list_header();
            lister = [&](uint64_t index, uint64_t offset, const tsl::BlockRecord &b) {
                const std::string spec = tsl::spec_text({tsl::Codec(b.codec), b.flags});
                ++codecs[spec];
                std::printf("%8llu %14llu  %-18s %10u %10u %7.3f\n", (unsigned long long)index,
                            (unsigned long long)offset, spec.c_str(), b.raw_size, b.coded_size,
                            double(b.raw_size) / double(b.coded_size));
            };
        }
        const tsl::DecodeMode mode = o.mode == Mode::decompress ? tsl::DecodeMode::decode
                                     : o.mode == Mode::test     ? tsl::DecodeMode::test
                                                                : tsl::DecodeMode::list;
        error = tsl::decompress_stream(in.file(), out.file(), mode, threads, show, lister, totals);
    }
    if (error.empty() && std::ferror(in.file())) error = std::string("read error: ") + std::strerror(errno);
    if (error.empty() && writes) error = out.commit(from_stdin ? "" : name);
    if (!error.empty()) return fail(error);

    const double secs = double(platform::choose_tick_clock()() - t0) / 1e7;
    const double ratio = totals.framed ? double(totals.raw) / double(totals.framed) : 0.0;
    if (o.mode == Mode::list) {
        std::printf("total: %llu blocks, %llu bytes in %llu framed bytes, ratio %.3f\n",
                    (unsigned long long)totals.blocks, (unsigned long long)totals.raw,
                    (unsigned long long)totals.framed, ratio);
        for (const auto &[spec, n] : codecs) std::printf("  %-18s %llu blocks\n", spec.c_str(), (unsigned long long)n);
    } else if (o.verbosity >= 2) {
        std::fprintf(stderr, "%s: %llu -> %llu bytes, ratio %.3f, %llu blocks, %.1f MB/s\n", shown.c_str(),
                     (unsigned long long)(o.mode == Mode::compress ? totals.raw : totals.framed),
                     (unsigned long long)(o.mode == Mode::compress ? totals.framed : totals.raw), ratio,
                     (unsigned long long)totals.blocks, secs > 0 ? double(totals.raw) / secs / 1e6 : 0.0);
    }
    if (o.mode == Mode::test && o.verbosity >= 2) std::fprintf(stderr, "%s: OK\n", shown.c_str());
    if (o.remove_input && writes && !to_stdout && !from_stdin) {
        in.close();
        std::error_code ec;
        if (!fs::remove(name, ec)) return fail("cannot remove the input: " + ec.message());
    }
    return true;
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
                    unsigned(tsl::kVersion), codec_version());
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
    int status = 0;
    for (const std::string &f : o.files)
        if (!process(f, o)) status = 1;
    if (std::fflush(stdout) != 0) {
        message(std::string("write error: ") + std::strerror(errno));
        status = 1;
    }
    return status;
}
