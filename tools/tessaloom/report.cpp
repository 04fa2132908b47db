#include "report.h"

#include <cstdio>

namespace tsl {

Progress::Progress(bool on, std::string name, uint64_t input_size, bool raw_input)
    : on_(on), name_(std::move(name)), size_(input_size), raw_input_(raw_input) {
    if (on_) {
        clock_ = platform::choose_tick_clock();
        start_ = last_ = clock_();
    }
}

Progress::~Progress() {
    if (on_ && shown_) std::fprintf(stderr, "\r%*s\r", 79, "");
}

void Progress::operator()(const Totals &t) {
    if (!on_) return;
    const uint64_t now = clock_();
    if (now - last_ < 2000000) return;  // 100-ns ticks: 0.2 s
    last_ = now;
    shown_ = true;
    const double secs = double(now - start_) / 1e7;
    std::fputc('\r', stderr);
    if (size_) std::fprintf(stderr, "%5.1f%% ", 100.0 * double(raw_input_ ? t.raw : t.framed) / double(size_));
    std::fprintf(stderr, "%.40s: %.1f MiB, ratio %.3f, %.1f MB/s   ", name_.c_str(), double(t.raw) / 1048576.0,
                 t.framed ? double(t.raw) / double(t.framed) : 0.0, secs > 0 ? double(t.raw) / secs / 1e6 : 0.0);
    std::fflush(stderr);
}

namespace {

double ratio(const Totals &t) { return t.framed ? double(t.raw) / double(t.framed) : 0.0; }

void file_line(uint64_t blocks, uint64_t framed, uint64_t raw, double r, const std::string &codecs,
               const std::string &name) {
    std::printf("%8llu %14llu %14llu %7.3f  %-20s %s\n", (unsigned long long)blocks, (unsigned long long)framed,
                (unsigned long long)raw, r, codecs.c_str(), name.c_str());
}

}  // namespace

ListFn Listing::begin(const std::string &name) {
    specs_.clear();
    codecs_.clear();
    if (verbose_) {
        std::printf("%s:\n", name.c_str());
        std::printf("%8s %14s  %-18s %10s %10s %7s\n", "block", "offset", "codec", "raw", "coded", "ratio");
    } else if (!headed_) {
        headed_ = true;
        std::printf("%8s %14s %14s %7s  %-20s %s\n", "blocks", "compressed", "uncompressed", "ratio", "codecs",
                    "name");
    }
    return [this](const tessaloom_block_info &b) {
        const std::string spec = spec_text({Codec(b.codec), b.flags});
        ++specs_[spec];
        codecs_.insert(tessaloom_frame_codec_name(b.codec));
        if (verbose_)
            std::printf("%8llu %14llu  %-18s %10u %10u %7.3f\n", (unsigned long long)b.index, (unsigned long long)b.offset,
                        spec.c_str(), b.raw_size, b.coded_size, double(b.raw_size) / double(b.coded_size));
    };
}

void Listing::end(const std::string &name, const Totals &t) {
    ++files_;
    all_.blocks += t.blocks;
    all_.framed += t.framed;
    all_.raw += t.raw;
    if (verbose_) {
        std::printf("total: %llu blocks, %llu bytes in %llu framed bytes, ratio %.3f\n",
                    (unsigned long long)t.blocks, (unsigned long long)t.raw, (unsigned long long)t.framed, ratio(t));
        for (const auto &[spec, n] : specs_) std::printf("  %-18s %llu blocks\n", spec.c_str(), (unsigned long long)n);
        return;
    }
    std::string codecs;
    for (const std::string &c : codecs_) codecs += (codecs.empty() ? "" : ",") + c;
    file_line(t.blocks, t.framed, t.raw, ratio(t), codecs.empty() ? "-" : codecs, name);
}

void Listing::finish() {
    if (!verbose_ && files_ > 1) file_line(all_.blocks, all_.framed, all_.raw, ratio(all_), "", std::to_string(files_) + " files");
}

}  // namespace tsl
