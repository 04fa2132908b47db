// rans32_bench as a user runs it: the built program is started with file
// operands or with standard input and output connected to files, and its
// outputs, messages and exit statuses are checked.
#include <gtest/gtest.h>

#if defined(TESSALOOM_HAVE_RANS32) && defined(RANS32_BENCH_PATH)

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kBlock = 1060611;

class Rans32Bench : public testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() / ("rans32_bench_" + name + "_" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    static std::string quote(const std::string &s) { return "\"" + s + "\""; }

    // Splits `args` into words as a shell would here: at spaces, with words
    // in double quotes kept whole.
    static std::vector<std::string> words(const std::string &args) {
        std::vector<std::string> w;
        std::string cur;
        bool quoted = false, any = false;
        for (char c : args) {
            if (c == '"') {
                quoted = !quoted;
                any = true;
            } else if (c == ' ' && !quoted) {
                if (any) w.push_back(cur);
                cur.clear();
                any = false;
            } else {
                cur.push_back(c);
                any = true;
            }
        }
        if (any) w.push_back(cur);
        return w;
    }

    // Runs the program with `args` (words quoted where needed), standard
    // input from `in` when given (else an empty file), standard output to
    // `out` when given, and standard error captured in err_.  Returns the
    // exit status.  The program is started directly, without a shell
    // (support/run_program.h).
    int run(const std::string &args, const std::string &in = "", const std::string &out = "") {
        if (in.empty()) write(path("stdin.txt"), {});
        const testsupport::ProgramRun r =
            testsupport::run_program(RANS32_BENCH_PATH, words(args), in.empty() ? path("stdin.txt") : in,
                                     out.empty() ? path("stdout.txt") : out, path("stderr.txt"));
        // Standard error stays in text mode: on Windows its lines end in CR LF.
        err_ = r.failure.empty() ? "" : r.failure + "\n";
        for (uint8_t c : read(path("stderr.txt")))
            if (c != '\r') err_.push_back(char(c));
        return r.status;
    }

    static Bytes read(const std::string &p) {
        std::ifstream f(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static void write(const std::string &p, const Bytes &b) {
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    }

    static Bytes text(size_t n, unsigned seed) {
        std::mt19937 rng(seed);
        Bytes b(n);
        for (auto &x : b) x = uint8_t("  eeetaoinshrdlcumwfgypbvk,.\n"[rng() % 29]);
        return b;
    }

    // Splits a record file into (order, stream length) pairs.
    static std::vector<std::pair<int, uint32_t>> records(const Bytes &f) {
        std::vector<std::pair<int, uint32_t>> r;
        for (size_t i = 0; i + 5 <= f.size();) {
            const uint32_t len = f[i + 1] | f[i + 2] << 8 | f[i + 3] << 16 | uint32_t(f[i + 4]) << 24;
            r.emplace_back(f[i], len);
            i += 5 + len;
        }
        return r;
    }

    fs::path dir_;
    std::string err_;
};

TEST_F(Rans32Bench, EncodeDecodeRoundTrip) {
    const Bytes data = text(2 * kBlock + 12345, 1);
    write(path("in"), data);
    for (const char *order : {"0", "1", "7"}) {
        SCOPED_TRACE(order);
        ASSERT_EQ(run(std::string("-o ") + order + " " + quote(path("in")) + " " + quote(path("rec"))), 0)
            << err_;
        EXPECT_EQ(err_.rfind("Took ", 0), 0u) << err_;
        EXPECT_NE(err_.find(" microseconds, "), std::string::npos);
        const auto recs = records(read(path("rec")));
        ASSERT_EQ(recs.size(), 3u);
        for (const auto &r : recs) EXPECT_EQ(r.first, order[0] != '0');
        ASSERT_EQ(run("-d " + quote(path("rec")) + " " + quote(path("out"))), 0) << err_;
        EXPECT_EQ(read(path("out")), data);
    }
    // Standard input and output.
    ASSERT_EQ(run("-o 1", path("in"), path("rec2")), 0) << err_;
    EXPECT_EQ(read(path("rec2")), read(path("rec")));
    ASSERT_EQ(run("-d", path("rec2"), path("out2")), 0) << err_;
    EXPECT_EQ(read(path("out2")), data);
}

// A final block of 1 to 3 bytes is coded with order 0 even with -o 1; test
// mode codes it with order 1 and it still comes back unchanged.
TEST_F(Rans32Bench, ShortFinalBlock) {
    const Bytes block = text(kBlock, 2);
    for (size_t k = 1; k <= 3; k++) {
        SCOPED_TRACE(k);
        Bytes data = block;
        for (size_t i = 0; i < k; i++) data.push_back(uint8_t('A' + i));
        write(path("in"), data);
        ASSERT_EQ(run("-o 1 " + quote(path("in")) + " " + quote(path("rec"))), 0) << err_;
        const auto recs = records(read(path("rec")));
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(recs[0].first, 1);
        EXPECT_EQ(recs[1].first, 0);
        ASSERT_EQ(run("-d " + quote(path("rec")) + " " + quote(path("out"))), 0) << err_;
        EXPECT_EQ(read(path("out")), data);
        ASSERT_EQ(run("-t -o 1 " + quote(path("in"))), 0);
        EXPECT_EQ(err_.find("Mismatch"), std::string::npos) << err_;
        EXPECT_NE(err_.find(" bytes -> "), std::string::npos) << err_;
        EXPECT_NE(err_.find(std::to_string(data.size()) + " bytes -> "), std::string::npos) << err_;
    }
}

TEST_F(Rans32Bench, EmptyInput) {
    write(path("empty"), {});
    ASSERT_EQ(run(quote(path("empty")) + " " + quote(path("rec"))), 0) << err_;
    EXPECT_TRUE(read(path("rec")).empty());
    EXPECT_EQ(err_.rfind("Took ", 0), 0u) << err_;
    ASSERT_EQ(run("-d " + quote(path("empty")) + " " + quote(path("out"))), 0) << err_;
    EXPECT_TRUE(read(path("out")).empty());
    ASSERT_EQ(run("-t -o 1 " + quote(path("empty"))), 0) << err_;
    EXPECT_NE(err_.find("\t 0 bytes -> 0 bytes\n"), std::string::npos) << err_;
}

// Record files cut after an order byte, inside a length or inside a stream
// decode what came before, then end with "Truncated input" and status 1: a
// cut file must not pass for a complete one.
TEST_F(Rans32Bench, CutRecordFiles) {
    const Bytes a = text(5000, 3), b = text(7000, 4);
    write(path("a"), a);
    write(path("b"), b);
    ASSERT_EQ(run("-o 1 " + quote(path("a")) + " " + quote(path("ra"))), 0);
    ASSERT_EQ(run(quote(path("b")) + " " + quote(path("rb"))), 0);
    const Bytes ra = read(path("ra")), rb = read(path("rb"));
    Bytes both = ra;
    both.insert(both.end(), rb.begin(), rb.end());
    write(path("both"), both);
    ASSERT_EQ(run("-d " + quote(path("both")) + " " + quote(path("out"))), 0) << err_;
    Bytes ab = a;
    ab.insert(ab.end(), b.begin(), b.end());
    EXPECT_EQ(read(path("out")), ab);

    for (size_t extra : {1, 2, 4}) {  // the order byte, then 1 or 3 length bytes
        SCOPED_TRACE(extra);
        write(path("cut"), Bytes(both.begin(), both.begin() + long(ra.size() + extra)));
        EXPECT_EQ(run("-d " + quote(path("cut")) + " " + quote(path("out"))), 1);
        EXPECT_EQ(err_, "Truncated input at record 1\n");
        EXPECT_EQ(read(path("out")), a);
    }
    write(path("cut"), Bytes(both.begin(), both.begin() + long(ra.size() + 5 + rb.size() / 2)));
    EXPECT_EQ(run("-d " + quote(path("cut")) + " " + quote(path("out"))), 1);
    EXPECT_EQ(err_, "Truncated input at record 1\n");
    EXPECT_EQ(read(path("out")), a);
}

// Records the program cannot decode inside its buffers end with a message
// and status 1: longer than the largest stream of a block, or malformed.
TEST_F(Rans32Bench, RecordsThatCannotBeDecoded) {
    // Length 1312176 is the largest a block's stream can have: accepted (and
    // then found truncated); one more is refused before reading.
    write(path("max"), {1, 0xB0, 0x05, 0x14, 0x00});
    EXPECT_EQ(run("-d " + quote(path("max")) + " " + quote(path("out"))), 1);
    EXPECT_EQ(err_, "Truncated input at record 0\n");
    write(path("long"), {1, 0xB1, 0x05, 0x14, 0x00, 0, 0, 0, 0});
    EXPECT_EQ(run("-d " + quote(path("long")) + " " + quote(path("out"))), 1);
    EXPECT_EQ(err_, "Record too long at record 0 (1312177 bytes, at most 1312176)\n");
    // A 3-byte stream cannot even hold its raw length; a stream whose table
    // runs into its lanes is refused by the decoder.
    write(path("bad"), {0, 3, 0, 0, 0, 1, 2, 3});
    EXPECT_EQ(run("-d " + quote(path("bad")) + " " + quote(path("out"))), 1);
    EXPECT_EQ(err_, "Corrupt input at record 0\n");
    // (Filled, then the head written: growing a 9-byte list makes g++ 12
    // warn falsely about the move on 32-bit targets.)
    Bytes rec(5 + 140, 0x7F);
    const uint8_t head[] = {0, 140, 0, 0, 0, 10, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), rec.begin());
    write(path("bad2"), rec);
    EXPECT_EQ(run("-d " + quote(path("bad2")) + " " + quote(path("out"))), 1);
    EXPECT_EQ(err_, "Corrupt input at record 0\n");
}

TEST_F(Rans32Bench, TestModeTakesPrecedenceOverDecode) {
    write(path("in"), text(100000, 5));
    ASSERT_EQ(run("-d -t " + quote(path("in"))), 0) << err_;
    EXPECT_NE(err_.find(" MB/s enc, "), std::string::npos) << err_;
    EXPECT_NE(err_.find(" MB/s dec\t 100000 bytes -> "), std::string::npos) << err_;
    EXPECT_EQ(err_.find("Mismatch"), std::string::npos) << err_;
}

TEST_F(Rans32Bench, FilesThatCannotBeOpened) {
    const std::string missing = path("no such file");
    EXPECT_EQ(run(quote(missing)), 1);
    EXPECT_EQ(err_.rfind(missing + ": ", 0), 0u) << err_;
    write(path("in"), text(10, 6));
    const std::string bad_out = path("no such dir") + "/out";
    EXPECT_EQ(run(quote(path("in")) + " " + quote(bad_out)), 1);
    EXPECT_EQ(err_.rfind(bad_out + ": ", 0), 0u) << err_;
}

}  // namespace

#endif
