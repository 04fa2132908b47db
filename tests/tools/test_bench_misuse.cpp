// rans16_bench and rans32_bench misused as people misuse them by hand: the
// same file as input and output (also through a link), a directory or an
// unreadable file as input, an output that cannot be written, damaged record
// files, wrong options and values, compressed data for a terminal, and empty
// inputs whose timings have nothing to divide.  Each program has one table;
// every case must give its status and messages, and no case may change the
// files the run was not asked to write.
#include <filesystem>
#include <fstream>
// GCC 12 reports libstdc++'s own std::function members inside <regex> as
// "may be used uninitialized" when sanitizers are on (a false positive in
// the library's automaton code, not in this file); keep -Werror for the rest.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <string>
#include <vector>

#include "support/rans16_bench_run.h"

namespace benchrun {
namespace {

namespace fs = std::filesystem;

// What a case needs beyond a plain run; without it the case is skipped (and
// named in the test's output).
enum class Need {
    nothing,
    symlink,   // a symbolic link could be made in the scratch folder
    dev_full,  // /dev/full: every write fails
    proc_mem,  // /proc/self/mem: opens, then every read fails (EIO)
    terminal,  // a pseudo-terminal for standard output
    unreadable,  // a file this user may not read (not so for root, nor on Windows)
};

struct Case {
    const char *what;
    std::vector<std::string> args;  // "@name" stands for the scratch file `name`
    int status;
    const char *err;            // ECMAScript pattern for the whole of standard error ("@name" as above)
    const char *out = "";       // pattern for standard output (CR LF read as LF); null: not checked
    Need need = Need::nothing;
    const char *append_to = nullptr;  // standard output appended (">>") to this scratch file
    const char *stdout_to = nullptr;  // standard output to this path (">")
};

#ifdef _WIN32
const char *const kNullDevice = "NUL";
#else
const char *const kNullDevice = "/dev/null";
#endif

// Bytes that must never change, whatever a case does, and a name that must
// never come into existence.
const char *const kGuarded[] = {"in", "keep", "rec"};
const char *const kAbsent = "absent";

std::string regex_escape(const std::string &text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

class MisuseTable : public BenchProgram {
protected:
    // The program's block-record file of `in`, and the damaged variants of it
    // each case names.
    virtual void make_record_files(const Bytes &rec) = 0;

    void SetUp() override {
        BenchProgram::SetUp();
        if (IsSkipped()) return;
        write_file("in", skewed_bytes(20000, 41));
        write_file("keep", random_bytes(3000, 42));
        fs::create_directory(path("dir"));
        std::error_code ec;
        fs::create_symlink(path("in"), path("link"), ec);
        have_symlink_ = !ec;
        fs::create_hard_link(path("in"), path("hard"), ec);
        ASSERT_FALSE(ec) << "hard link: " << ec.message();
        write_file("secret", {1, 2, 3});
        fs::permissions(path("secret"), fs::perms::none, ec);
        have_unreadable_ = !ec && !std::ifstream(path("secret"), std::ios::binary).is_open();
        Result e = run({path("in")});
        ASSERT_EQ(e.status, 0) << e.err;
        write_file("rec", e.out);
        make_record_files(e.out);
        for (const char *name : kGuarded) guarded_.push_back(read_file(path(name)));
    }

    std::string expand(const std::string &word, bool as_pattern) const {
        std::string result;
        static const std::regex at(R"(@([A-Za-z0-9_./]+))");
        std::string::const_iterator from = word.begin();
        for (std::sregex_iterator m(word.begin(), word.end(), at), end; m != end; ++m) {
            result.append(from, word.begin() + m->position());
            const std::string p = path((*m)[1].str());
            result += as_pattern ? regex_escape(p) : p;
            from = word.begin() + m->position() + m->length();
        }
        result.append(from, word.end());
        return result;
    }

    bool available(Need need) const {
        switch (need) {
        case Need::nothing: return true;
        case Need::symlink: return have_symlink_;
        case Need::unreadable: return have_unreadable_;
#if defined(__linux__)
        case Need::dev_full: return fs::exists("/dev/full");
        case Need::proc_mem: return fs::exists("/proc/self/mem");
#else
        case Need::dev_full:
        case Need::proc_mem: return false;
#endif
        case Need::terminal:
#ifdef _WIN32
            return false;
#else
            return true;
#endif
        }
        return false;
    }

    void run_table(const std::vector<Case> &cases) {
        std::vector<std::string> skipped;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            if (!available(c.need)) {
                skipped.push_back(c.what);
                continue;
            }
            Launch launch;
            for (const std::string &a : c.args) launch.args.push_back(expand(a, false));
            if (c.append_to) {
                launch.stdout_path = path(c.append_to);
                launch.append_stdout = true;
            }
            if (c.stdout_to) launch.stdout_path = c.stdout_to;
            Result r;
            if (c.need == Need::terminal) {
                if (!run_on_terminal(launch.args, {}, r)) {
                    skipped.push_back(c.what);
                    continue;
                }
            } else {
                r = start(launch);
            }
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_TRUE(std::regex_match(r.err, std::regex(expand(c.err, true))))
                << "standard error: [" << r.err << "]";
            if (c.out) {
                std::string out(r.out.begin(), r.out.end());
                for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
                EXPECT_TRUE(std::regex_match(out, std::regex(c.out))) << "standard output: [" << out << "]";
            }
            // Nothing the run was not asked to write has changed.
            for (size_t i = 0; i < std::size(kGuarded); ++i)
                EXPECT_EQ(read_file(path(kGuarded[i])), guarded_[i]) << kGuarded[i] << " changed";
            EXPECT_FALSE(fs::exists(path(kAbsent))) << "an output was created";
            std::error_code ec;
            fs::remove(path(kAbsent), ec);
        }
        if (!skipped.empty()) {
            std::string names;
            for (const std::string &s : skipped) names += "\n  " + s;
            std::printf("cases skipped here (what they need is missing):%s\n", names.c_str());
        }
    }

    bool have_symlink_ = false;
    bool have_unreadable_ = false;
    std::vector<Bytes> guarded_;
};

// Cases both programs share: how files are opened, options in general,
// terminals and write errors.  `usage` is the first word after "Usage: ".
std::vector<Case> shared_cases(const std::string &name) {
    const std::string usage = "[\\s\\S]*Usage: " + name + " [\\s\\S]*";
    static std::vector<std::string> keep_alive;
    const char *took = "Took -?[0-9]+ microseconds, [ 0-9.]+ MB/s\n";
    auto text = [&](std::string s) { return keep_alive.emplace_back(std::move(s)).c_str(); };
    const char *same = "@in: is the input file \\(@in\\); not overwritten\n";
    return {
        // Input and output naming the same file: refused before the output
        // is opened, so the input stays whole.
        {"same name", {"@in", "@in"}, 1, same},
        {"same file through a symbolic link", {"@in", "@link"}, 1,
         "@link: is the input file \\(@in\\); not overwritten\n", "", Need::symlink},
        {"same file through a hard link", {"@in", "@hard"}, 1,
         "@hard: is the input file \\(@in\\); not overwritten\n"},
        {"same file spelt another way", {"@in", "@./in"}, 1,
         "@./in: is the input file \\(@in\\); not overwritten\n"},
        {"decoding into its own input", {"-d", "@rec", "@rec"}, 1,
         "@rec: is the input file \\(@rec\\); not overwritten\n"},
        {"standard output appended to the input", {"@in"}, 1,
         "stdout: is the input file \\(@in\\); not overwritten\n", nullptr, Need::nothing, "in"},
        // Test mode writes nothing and opens no output.
        {"test mode leaves an existing output alone", {"-t", "@in", "@keep"}, 0, "[\\s\\S]*bytes\n"},
        {"test mode creates no output", {"-t", "@in", "@absent"}, 0, "[\\s\\S]*bytes\n"},
        {"test mode on the same file", {"-t", "@in", "@in"}, 0, "[\\s\\S]*bytes\n"},
        // Inputs that cannot be read as files: the name and the system's
        // reason, and no output created.
        {"directory as input", {"@dir", "@absent"}, 1, "@dir: [^\n]+\n"},
        {"directory as input, decoding", {"-d", "@dir", "@absent"}, 1, "@dir: [^\n]+\n"},
        {"directory as input, test mode", {"-t", "@dir"}, 1, "@dir: [^\n]+\n"},
        {"unreadable input", {"@secret", "@absent"}, 1, "@secret: Permission denied\n", "", Need::unreadable},
        {"read error", {"/proc/self/mem"}, 1, "/proc/self/mem: Input/output error\n", "", Need::proc_mem},
        {"read error, decoding", {"-d", "/proc/self/mem"}, 1, "/proc/self/mem: Input/output error\n",
         "", Need::proc_mem},
        {"read error, test mode", {"-t", "/proc/self/mem"}, 1, "/proc/self/mem: Input/output error\n",
         "", Need::proc_mem},
        // An output that cannot be written.
        {"write error", {"@in", "/dev/full"}, 1, "/dev/full: No space left on device\n", "", Need::dev_full},
        {"write error, decoding", {"-d", "@rec", "/dev/full"}, 1, "/dev/full: No space left on device\n",
         "", Need::dev_full},
        // Options: a wrong one ends the run with the usage, before any file
        // is opened; -h and -V print to standard output and succeed.
        {"unknown option", {"-x", "@in", "@absent"}, 1, text(usage)},
        {"long option that does not exist", {"--frobnicate", "@in", "@absent"}, 1, text(usage)},
        {"missing value", {"@in", "@absent", "-o"}, 1, text(usage)},
        {"-h", {"-h"}, 0, "", text("Usage: " + name + " [\\s\\S]*\nExit status: [^\n]*\n")},
        {"--help", {"--help", "@in", "@absent"}, 0, "", text("Usage: " + name + " [\\s\\S]*")},
        {"-V", {"-V"}, 0, "", "tessaloom [0-9]+\\.[0-9]+\\.[0-9]+[^\n]*\n"},
        {"--version", {"--version"}, 0, "", "tessaloom [0-9]+\\.[0-9]+\\.[0-9]+[^\n]*\n"},
        {"-o that is not a number", {"-o", "abc", "@in", "@absent"}, 1,
         text(name + ": -o abc: not a number[^\n]*\n")},
        {"-o with trailing characters", {"-o", "12x", "@in", "@absent"}, 1,
         text(name + ": -o 12x: not a number[^\n]*\n")},
        {"-o out of range", {"-o", "99999999999", "@in", "@absent"}, 1,
         text(name + ": -o 99999999999: out of range[^\n]*\n")},
        // Compressed bytes are not for a terminal; decoded ones may go there.
        {"encoding to a terminal", {"@in"}, 1,
         "stdout: binary data not written to a terminal; name an output file or redirect the "
         "output\n",
         "", Need::terminal},
        {"decoding to a terminal", {"-d", "@rec"}, 0, "Took [0-9]+ microseconds, [ 0-9.]+ MB/s\n", nullptr,
         Need::terminal},
        // The null device is no terminal, and no file to be destroyed.
        {"encoding to the null device", {"@in", kNullDevice}, 0, took},
        {"standard output on the null device", {"@in"}, 0, took, nullptr, Need::nothing, nullptr, kNullDevice},
        {"null device as input and output", {kNullDevice, kNullDevice}, 0, took},
    };
}

// ---------------------------------------------------------------- rans16_bench

class Rans16BenchMisuse : public MisuseTable {
protected:
    void make_record_files(const Bytes &rec) override {
        write_file("cut_length", concat(rec, Bytes{0x10, 0x00}));
        write_file("cut_stream", Bytes(rec.begin(), rec.end() - 10));
        Bytes bad = le32(5);
        for (uint8_t b : {0x00, 0x05, 0x01, 0x02, 0x03}) bad.push_back(b);
        write_file("corrupt", concat(rec, bad));
        write_file("too_long", concat(rec, concat(le32(2000000), Bytes(64, 0))));
        write_file("garbage", random_bytes(300, 43));
        write_file("empty", {});
    }
    static Bytes concat(Bytes a, const Bytes &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(Rans16BenchMisuse, EveryCase) {
    std::vector<Case> cases = shared_cases("rans16_bench");
    const char *took = "Took -?[0-9]+ microseconds,   0\\.0 MB/s\n";
    std::vector<Case> own = {
        {"same file in raw mode", {"-r", "@in", "@in"}, 1, "@in: is the input file \\(@in\\); not overwritten\n"},
        {"directory as input, raw mode", {"-r", "@dir", "@absent"}, 1, "@dir: [^\n]+\n"},
        {"read error, raw mode", {"-r", "/proc/self/mem"}, 1, "/proc/self/mem: Input/output error\n", "",
         Need::proc_mem},
        {"write error, raw mode", {"-r", "@in", "/dev/full"}, 1, "/dev/full: No space left on device\n", "",
         Need::dev_full},
        // Decode failures: one line, what failed and at which record.
        {"corrupt record", {"-d", "@corrupt"}, 1, "Corrupt input at record 1\n", nullptr},
        {"record too long", {"-d", "@too_long"}, 1,
         "Record too long at record 1 \\(2000000 bytes, at most [0-9]+\\)\n", nullptr},
        {"file cut inside a length", {"-d", "@cut_length"}, 1, "Truncated input at record 1\n", nullptr},
        {"file cut inside a stream", {"-d", "@cut_stream"}, 1, "Truncated input at record 0\n"},
        {"garbage as a raw stream", {"-r", "-d", "@garbage"}, 1, "Corrupt input\n"},
        {"garbage as records", {"-d", "@garbage"}, 1, "Record too long at record 0 [^\n]*\n"},
        {"empty raw stream", {"-r", "-d", "@empty"}, 1, "Corrupt input\n"},
        // Flags whose streams the program could not read back.
        {"no stored size in block mode", {"-o", "0x10", "@in", "@absent"}, 1,
         "order=10\nrans16_bench: -o 10: flag 0x10 \\(no stored size\\)[^\n]*\n"},
        {"no stored size in raw mode", {"-r", "-o", "0x15", "@in", "@absent"}, 1,
         "order=15\nrans16_bench: -o 15: flag 0x10 \\(no stored size\\)[^\n]*\n"},
        {"no stored size in test mode", {"-t", "-o", "0x10", "@in"}, 0, "order=10\n[\\s\\S]*bytes\n"},
        // Strict values.
        {"-o negative", {"-o", "-5", "@in", "@absent"}, 1, "rans16_bench: -o -5: out of range[^\n]*\n"},
        {"-o stripes out of range", {"-o", "0x89.256", "@in", "@absent"}, 1,
         "rans16_bench: -o 0x89.256: out of range[^\n]*\n"},
        {"-o stripes not a number", {"-o", "0x89.x", "@in", "@absent"}, 1,
         "rans16_bench: -o 0x89.x: not a number[^\n]*\n"},
        {"-c that is not a number", {"-c", "avx", "@in", "@absent"}, 1,
         "rans16_bench: -c avx: not a number[^\n]*\n"},
        {"-c negative", {"-c", "-1", "@in", "@absent"}, 1, "rans16_bench: -c -1: out of range[^\n]*\n"},
        // Nothing timed: the speeds are 0.0, never nan or inf.
        {"test mode on an empty input", {"-t", "@empty"}, 0,
         "Testing 0 blocks\n(  0\\.0 MB/s enc,   0\\.0 MB/s dec\t 0 bytes -> 0 bytes\n){10}"},
        {"raw test mode on an empty input", {"-t", "-r", "@empty"}, 0,
         "Testing 1 blocks\n(  0\\.0 MB/s enc,   0\\.0 MB/s dec\t 0 bytes -> 7 bytes\n){10}"},
        {"encoding an empty input", {"@empty"}, 0, took},
        {"decoding an empty input", {"-d", "@empty"}, 0, took},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    run_table(cases);
}

// ---------------------------------------------------------------- rans32_bench

class Rans32BenchMisuse : public MisuseTable {
protected:
    const char *program() const override {
#ifdef RANS32_BENCH_PATH
        return RANS32_BENCH_PATH;
#else
        return nullptr;
#endif
    }
    void make_record_files(const Bytes &rec) override {
        Bytes cut_head = rec;  // an order byte and one byte of a length
        cut_head.push_back(1);
        cut_head.push_back(0x10);
        write_file("cut_head", cut_head);
        Bytes cut_order = rec;
        cut_order.push_back(0);
        write_file("cut_order", cut_order);
        write_file("cut_stream", Bytes(rec.begin(), rec.end() - 10));
        Bytes corrupt = rec;
        for (uint8_t b : {0, 3, 0, 0, 0, 1, 2, 3}) corrupt.push_back(b);
        write_file("corrupt", corrupt);
        Bytes too_long = rec;
        for (uint8_t b : {1, 0xB1, 0x05, 0x14, 0x00, 0, 0, 0, 0}) too_long.push_back(b);
        write_file("too_long", too_long);
        write_file("empty", {});
    }
};

TEST_F(Rans32BenchMisuse, EveryCase) {
    std::vector<Case> cases = shared_cases("rans32_bench");
    const char *took = "Took -?[0-9]+ microseconds,   0\\.0 MB/s\n";
    std::vector<Case> own = {
        {"corrupt record", {"-d", "@corrupt"}, 1, "Corrupt input at record 1\n", nullptr},
        {"record too long", {"-d", "@too_long"}, 1,
         "Record too long at record 1 \\(1312177 bytes, at most 1312176\\)\n", nullptr},
        {"file cut after an order byte", {"-d", "@cut_order"}, 1, "Truncated input at record 1\n", nullptr},
        {"file cut inside a length", {"-d", "@cut_head"}, 1, "Truncated input at record 1\n", nullptr},
        {"file cut inside a stream", {"-d", "@cut_stream"}, 1, "Truncated input at record 0\n"},
        {"-o with a hexadecimal prefix", {"-o", "0x1", "@in", "@absent"}, 1,
         "rans32_bench: -o 0x1: not a number[^\n]*\n"},
        {"-o empty", {"-o", "", "@in", "@absent"}, 1, "rans32_bench: -o : not a number[^\n]*\n"},
        {"test mode on an empty input", {"-t", "@empty"}, 0,
         "  0\\.0 MB/s enc,   0\\.0 MB/s dec\t 0 bytes -> 0 bytes\n"},
        {"encoding an empty input", {"@empty"}, 0, took},
        {"decoding an empty input", {"-d", "@empty"}, 0, took},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    run_table(cases);
}

}  // namespace
}  // namespace benchrun
