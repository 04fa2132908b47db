// Every public codec from many threads at once, while another thread keeps
// changing the processor mask: each call must give exactly what it gives
// alone (the same stream from the encoder whatever kernel family runs, the
// input back from the decoder).  Run under ThreadSanitizer in CI (the tsan
// preset), where any data race in a call fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/codec_table.h"
#include "support/test_data.h"
#include "tessaloom/tessaloom.h"
#include "tessaloom/tessaloom.hpp"

namespace {

using testsupport::Bytes;
using testsupport::CodecRow;

constexpr int kThreads = 16;

// The masks a caller might switch between: all families, none, and each
// alone.
const int kMasks[] = {0xFFFF, 0, CPU_DEC_SSE4, CPU_DEC_AVX2, CPU_ENC_AVX2,
                      CPU_DEC_SSE4 | CPU_ENC_AVX2};

struct Case {
    const CodecRow *row;
    Bytes input, stream;
};

TEST(Threads, EveryCodecFromSixteenThreadsWhileTheMaskChanges) {
    const std::vector<CodecRow> rows = testsupport::codec_rows();
    // Inputs above 1000 bytes, so that the 32-way 4x16 kernels run, and
    // small enough for the sanitizer run.
    std::vector<Case> cases;
    for (const CodecRow &row : rows) {
        for (uint32_t seed : {1u, 2u}) {
            Bytes in = seed == 1 ? testsupport::markov_bytes(6000, seed)
                                 : testsupport::run_bytes(5000, seed);
            auto s = row.encode(in);
            ASSERT_TRUE(s) << row.name;
            cases.push_back({&row, std::move(in), std::move(*s)});
        }
    }

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::mutex first_lock;
    std::string first;
    auto fail = [&](const std::string &what) {
        if (failures.fetch_add(1) == 0) {
            std::lock_guard<std::mutex> g(first_lock);
            first = what;
        }
    };

    std::thread flipper([&] {
        for (unsigned i = 0; !done.load(); i++) {
            rans16_set_cpu(kMasks[i % std::size(kMasks)]);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; t++) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 2; round++) {
                for (size_t k = 0; k < cases.size(); k++) {
                    // Threads start at different rows so that different
                    // codecs overlap.
                    const Case &c = cases[(k + size_t(t) * 3) % cases.size()];
                    const auto s = c.row->encode(c.input);
                    if (!s || *s != c.stream) fail(c.row->name + ": encoder gave another stream");
                    const auto d = c.row->decode(c.stream);
                    if (!d || *d != c.input) fail(c.row->name + ": decoder gave other bytes");
                }
                // The C++ forms, through caller buffers and allocated ones.
                const Case &c = cases[size_t(t) % cases.size()];
                const auto enc = tessaloom::rans16::compress(c.input, tessaloom::Rans16Flags(0xC5));
                const auto dec = enc ? tessaloom::rans16::uncompress(*enc) : std::nullopt;
                if (!dec || !(*dec == c.input)) fail("rans16::uncompress (C++)");
                Bytes back(c.input.size());
                const auto renc = tessaloom::range::compress(c.input, tessaloom::RangeFlags(0x41));
                const auto rdec = renc ? tessaloom::range::uncompress_into(*renc, back) : std::nullopt;
                if (!rdec || back != c.input) fail("range::uncompress_into (C++)");
            }
        });
    }
    for (auto &w : workers) w.join();
    done = true;
    flipper.join();
    rans16_set_cpu(0xFFFF);
    EXPECT_EQ(failures.load(), 0) << "first: " << first;
}

}  // namespace
