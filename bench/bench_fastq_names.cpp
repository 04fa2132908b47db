// The read-name coder of FASTQ blocks on files of names, one per line (the
// newlines are not part of the names): coded size, and encode / decode
// speed in MB/s of name text (10^6 bytes), the median of the repetitions.
// Every decode is compared with the input.
//
//     taskset -c 7 build/release/bench/bench_fastq_names [-r REPS] FILE...
//
// Without files it runs the corpus's name files (derived/*_names_nl.txt).
// The NovaSeq names come from the FASTQ file itself:
//
//     zcat orig/fastq_NovaSeq_4bin_qual_smartseq3_R1.fastq.gz | awk 'NR % 4 == 1' | cut -c2- > nova_names.txt
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fastq/names.h"

namespace {

struct Names {
    std::vector<uint8_t> text;
    std::vector<uint32_t> lengths;
};

bool load(const std::string &path, Names *names) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::vector<uint8_t> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\n') continue;
        names->lengths.push_back(uint32_t(i - start));
        names->text.insert(names->text.end(), raw.begin() + long(start), raw.begin() + long(i));
        start = i + 1;
    }
    if (start < raw.size()) {
        names->lengths.push_back(uint32_t(raw.size() - start));
        names->text.insert(names->text.end(), raw.begin() + long(start), raw.end());
    }
    return true;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool run(const std::string &path, int reps) {
    Names names;
    if (!load(path, &names)) {
        std::fprintf(stderr, "bench_fastq_names: cannot read %s\n", path.c_str());
        return false;
    }
    const size_t count = names.lengths.size(), text_size = names.text.size();
    std::vector<uint8_t> coded(tessaloom::fastq::names_bound(text_size, count));
    std::vector<uint8_t> text(text_size + 1);
    std::vector<uint32_t> lengths(count + 1);
    std::vector<double> enc, dec;
    size_t size = 0;
    for (int r = 0; r < reps; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        size = tessaloom::fastq::encode_names(names.text.data(), names.lengths.data(), count, coded.data(),
                                              coded.size());
        enc.push_back(seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        const bool ok =
            tessaloom::fastq::decode_names(coded.data(), size, count, text_size, text.data(), lengths.data());
        dec.push_back(seconds_since(t0));
        if (size == 0 || !ok || std::memcmp(text.data(), names.text.data(), text_size) != 0 ||
            std::memcmp(lengths.data(), names.lengths.data(), count * 4) != 0) {
            std::fprintf(stderr, "bench_fastq_names: %s: round trip failed\n", path.c_str());
            return false;
        }
    }
    const char *base = std::strrchr(path.c_str(), '/');
    std::printf("%-40s %8zu names %9zu bytes -> %8zu (%.3f bits/name)  enc %7.1f MB/s  dec %7.1f MB/s\n",
                base ? base + 1 : path.c_str(), count, text_size, size, 8.0 * double(size) / double(count),
                double(text_size) / median(enc) / 1e6, double(text_size) / median(dec) / 1e6);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    int reps = 5;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        const std::string dir = std::string(TESSALOOM_CORPUS_DIR) + "/derived/";
        files = {dir + "fq_ERR127302_names_nl.txt", dir + "fq_HiSeqX_names_nl.txt"};
    }
    bool ok = true;
    for (const std::string &f : files) ok = run(f, reps) && ok;
    return ok ? 0 : 1;
}
