// The automatic codec choice of the tessaloom program against an exhaustive
// search over the same candidates, on every corpus file cut into blocks.
//
//   bench_tessaloom_auto [-B SIZE] [-L LEVEL] [--dump] [FILE...]
//
// Per file: the bytes of the exhaustive search (each block coded with every
// candidate, the smallest kept), the bytes of the automatic choice, how far
// above the search it lands, the time of the look at the data, of the chosen
// encoding and of the search (single thread).  The automatic choice is the
// full look's (the one level 8 takes its arithmetic candidate from), or with
// -L 1 to 6 that level's sampled look and 4x16 rules, or with -L 7 to 9 that
// level's search (its time shows as the look's).  --dump prints instead one line
// per block and candidate (tab-separated) with the block's statistics, for
// fitting the rules.  Without files, every file of the corpus.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/block_codec.h"
#include "frame/choose.h"
#include "frame/levels.h"
#include "codec_choice.h"
#include "strict_number.h"
#include "support/bench_corpus.h"

namespace fr = tessaloom::frame;

namespace {

// The program's text for a library choice.
std::string spec_text(const fr::Spec &s) { return tsl::spec_text({tsl::Codec(s.codec), s.flags}); }


using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char **argv) {
    uint64_t block = fr::kDefaultBlockSize;
    bool dump = false;
    int level = 0;  // 0: the full look
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-B") && i + 1 < argc) {
            if (tool::parse_size(argv[++i], fr::kMinBlockSize, fr::kMaxBlockSize, block) != tool::NumberStatus::ok) {
                std::fprintf(stderr, "bad block size\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "-L") && i + 1 < argc) {
            level = std::atoi(argv[++i]);
            if (level < fr::kMinLevel || level > fr::kMaxLevel) {
                std::fprintf(stderr, "-L takes a level of 1 to 9\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--dump")) {
            dump = true;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty())
        for (const std::string &name : benchsupport::corpus_names()) files.push_back(benchsupport::corpus_path(name));
    const auto &cands = fr::auto_candidates();
    tessaloom::ByteBuffer scratch;
    uint64_t all_raw = 0, all_best = 0, all_auto = 0;
    double all_look = 0, all_enc = 0, all_search = 0;
    if (!dump)
        std::printf("%-44s %10s %10s %10s %7s %8s %8s %9s\n", "file", "raw", "search", "auto", "over%",
                    "look s", "enc s", "search s");
    fr::Order1Counts o1;  // kept across blocks, as each worker of the program keeps its own
    for (const std::string &f : files) {
        const std::vector<uint8_t> data = benchsupport::read_file(f);
        uint64_t best_total = 0, auto_total = 0;
        double look = 0, enc = 0, search = 0;
        const std::string name = std::filesystem::path(f).filename().string();
        for (size_t at = 0; at < data.size(); at += block) {
            const uint32_t n = uint32_t(std::min<uint64_t>(block, data.size() - at));
            const uint8_t *p = data.data() + at;
            auto t0 = Clock::now();
            const bool trials = level > 6;
            const fr::BlockStats st = trials  ? fr::BlockStats{}
                                       : level ? fr::measure_sample(p, n, o1)
                                               : fr::measure_block(p, n, o1);
            const fr::Spec pick = trials  ? fr::choose_for_level(p, n, level, o1, scratch)
                                   : level ? fr::choose_rans16_from_stats(st, level)
                                           : fr::choose_from_stats(st);
            auto t1 = Clock::now();
            uint32_t a = fr::coded_length(p, n, pick, scratch);
            auto t2 = Clock::now();
            look += seconds(t1 - t0);
            enc += seconds(t2 - t1);
            auto_total += std::min(a, n);
            uint32_t best = n;
            for (const fr::Spec &c : cands) {
                auto s0 = Clock::now();
                uint32_t size = fr::coded_length(p, n, c, scratch);
                search += seconds(Clock::now() - s0);
                best = std::min(best, size);
                if (dump)
                    std::printf("%s\t%zu\t%u\t%d\t%.4f\t%.4f\t%d\t%d\t%.4f\t%.4f\t%.4f\t%s\t%u\t%s\n", name.c_str(),
                                at / block, n, st.symbols, st.h0, st.h1, st.contexts, st.pairs, st.runs,
                                st.stride_h0[0], st.stride_h0[1], spec_text(c).c_str(), size,
                                spec_text(pick).c_str());
            }
            best_total += best;
        }
        if (!dump)
            std::printf("%-44s %10zu %10llu %10llu %7.2f %8.4f %8.4f %9.3f\n", name.c_str(), data.size(),
                        (unsigned long long)best_total, (unsigned long long)auto_total,
                        best_total ? 100.0 * (double(auto_total) / double(best_total) - 1) : 0.0, look, enc, search);
        all_raw += data.size();
        all_best += best_total;
        all_auto += auto_total;
        all_look += look;
        all_enc += enc;
        all_search += search;
    }
    if (!dump) {
        std::printf("%-44s %10llu %10llu %10llu %7.2f %8.4f %8.4f %9.3f\n", "total", (unsigned long long)all_raw,
                    (unsigned long long)all_best, (unsigned long long)all_auto,
                    100.0 * (double(all_auto) / double(all_best) - 1), all_look, all_enc, all_search);
        std::printf("auto total time (look + encode) / search time: %.1f %%; look / chosen encode: %.1f %%\n",
                    100.0 * (all_look + all_enc) / all_search, 100.0 * all_look / all_enc);
    }
    return 0;
}
