// Every public codec from many threads at once, while another thread keeps
// changing the processor mask: each call must give exactly what it gives
// alone (the same stream from the encoder whatever kernel family runs, the
// input back from the decoder).  The frame's contexts, each with workers
// of its own, from several threads at once.  Run under ThreadSanitizer in
// CI (the tsan preset), where any data race in a call fails the run.
#include <gtest/gtest.h>

#include <algorithm>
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

// Frames on worker pools, from three callers at once: each must write the
// frame one thread writes, and decode it back, with input and output in
// uneven pieces so that the callers wait on their workers mid-block.
TEST(Threads, FrameContextsOnWorkersFromSeveralCallers) {
    // 20 blocks of 4 KiB: several jobs per worker (the search of level 9
    // is slow under ThreadSanitizer, hence no more).
    Bytes data = testsupport::markov_bytes(65000, 7);
    const Bytes noise = testsupport::random_bytes(15000, 8);
    data.insert(data.end(), noise.begin(), noise.end());
    const auto compress = [&data](int level, int threads, size_t piece) {
        tessaloom_cstream *cs = tessaloom_cstream_create(level, TESSALOOM_FRAME_MIN_BLOCK_SIZE * 4, threads);
        Bytes framed, room(piece);
        int r = cs ? 0 : -1;
        for (size_t at = 0; cs && r >= 0;) {
            const size_t k = std::min(piece, data.size() - at);
            const bool end = at + k == data.size();
            tessaloom_inbuf in{data.data() + at, k, 0};
            do {
                tessaloom_outbuf out{room.data(), room.size(), 0};
                r = tessaloom_cstream_compress(cs, &out, &in, end ? TESSALOOM_END : TESSALOOM_CONTINUE);
                framed.insert(framed.end(), room.begin(), room.begin() + out.pos);
            } while (r == 1);
            at += in.pos;
            if (end) break;
        }
        tessaloom_cstream_free(cs);
        return r == 0 ? framed : Bytes{};
    };
    const auto decompress = [](const Bytes &framed, int threads, size_t piece) {
        tessaloom_dstream *ds = tessaloom_dstream_create(threads, 0, TESSALOOM_DECODE);
        Bytes back, room(piece);
        int r = ds ? 0 : -1;
        for (size_t at = 0; ds && r >= 0;) {
            const size_t k = std::min(piece, framed.size() - at);
            const bool last = at + k == framed.size();
            tessaloom_inbuf in{framed.data() + at, k, 0};
            do {
                tessaloom_outbuf out{room.data(), room.size(), 0};
                r = tessaloom_dstream_decompress(ds, &out, &in, last);
                back.insert(back.end(), room.begin(), room.begin() + out.pos);
            } while (r == 1);
            at += in.pos;
            if (last) break;
        }
        tessaloom_dstream_free(ds);
        return r == 0 ? back : Bytes{1};
    };
    const Bytes want5 = compress(5, 1, size_t(1) << 20), want9 = compress(9, 1, size_t(1) << 20);
    ASSERT_FALSE(want5.empty());
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c) {
        callers.emplace_back([&, c] {
            const size_t piece = 997 + 3001 * size_t(c);
            if (compress(5, 4, piece) != want5) ++failures;
            if (compress(9, 3, piece) != want9) ++failures;
            if (decompress(want5, 4, piece) != data) ++failures;
        });
    }
    for (auto &t : callers) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
