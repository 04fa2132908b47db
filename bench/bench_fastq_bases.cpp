// Sizes and speeds of the FASTQ base coder on real reads.
//
//   bench_fastq_bases [-l LEVEL] [-r ROUNDS] FILE...
//
// A FILE is a FASTQ file (gzip-compressed where zlib is present) or a text
// file of one read per line.  Without files, the corpus FASTQ files are
// used.  Prints, per file: bases, coded bytes, bits per base, the method,
// and the median encode and decode speeds (MB of bases per second, one
// thread) of ROUNDS runs; every decode is compared with the input.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef TESSALOOM_HAVE_ZLIB
#include <zlib.h>
#endif

#include "fastq/bases.h"

namespace {

bool read_text(const std::string &path, std::string *text) {
#ifdef TESSALOOM_HAVE_ZLIB
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) text->append(buf, size_t(n));
    gzclose(f);
    return n == 0;
#else
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    std::fclose(f);
    return true;
#endif
}

// The sequence lines: every fourth line from the second in a FASTQ file,
// every line otherwise.
void split_reads(const std::string &text, std::vector<uint8_t> *bases, std::vector<uint32_t> *lengths) {
    const bool fastq = !text.empty() && text[0] == '@';
    size_t line = 0, i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        if (!fastq || line % 4 == 1) {
            bases->insert(bases->end(), text.begin() + long(i), text.begin() + long(j));
            lengths->push_back(uint32_t(j - i));
        }
        line++;
        i = j + 1;
    }
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char **argv) {
    using namespace tessaloom::fastq;
    int level = 5, rounds = 3;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "-l") && i + 1 < argc) {
            level = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "-r") && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        for (const char *name : {"fastq_ERR127302_1_GAIIx_fullres_qual.fastq.gz",
                                 "fastq_ERR127302_2_GAIIx_fullres_qual.fastq.gz", "fastq_HiSeqX_8bin_qual.fq.gz",
                                 "fastq_NovaSeq_4bin_qual_smartseq3_R1.fastq.gz", "fastq_nanopore_long_reads.fq.gz"})
            files.push_back(std::string(TESSALOOM_CORPUS_DIR) + "/orig/" + name);
    }
    std::printf("%-48s %10s %10s %6s %6s %8s %8s\n", "file", "bases", "coded", "bits", "method", "enc MB/s",
                "dec MB/s");
    int status = 0;
    for (const std::string &path : files) {
        std::string text;
        if (!read_text(path, &text)) {
            std::fprintf(stderr, "bench_fastq_bases: cannot read %s\n", path.c_str());
            status = 1;
            continue;
        }
        std::vector<uint8_t> bases;
        std::vector<uint32_t> lengths;
        split_reads(text, &bases, &lengths);
        std::vector<uint8_t> coded(bases_bound(bases.size(), lengths.size()));
        std::vector<uint8_t> back(bases.size() + 1);
        std::vector<double> enc_t, dec_t;
        size_t n = 0;
        bool ok = true;
        for (int r = 0; r < rounds; r++) {
            auto t = std::chrono::steady_clock::now();
            n = encode_bases(bases.data(), bases.size(), lengths.data(), lengths.size(), level, coded.data(),
                             coded.size());
            enc_t.push_back(seconds_since(t));
            t = std::chrono::steady_clock::now();
            ok = ok && n && decode_bases(coded.data(), n, lengths.data(), lengths.size(), bases.size(), back.data());
            dec_t.push_back(seconds_since(t));
            ok = ok && std::equal(bases.begin(), bases.end(), back.begin());
        }
        std::sort(enc_t.begin(), enc_t.end());
        std::sort(dec_t.begin(), dec_t.end());
        const double mb = double(bases.size()) / 1e6;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        std::printf("%-48s %10zu %10zu %6.3f %6d %8.1f %8.1f%s\n", name.c_str(), bases.size(), n,
                    bases.empty() ? 0.0 : 8.0 * double(n) / double(bases.size()), n > 1 ? coded[1] : -1,
                    mb / enc_t[enc_t.size() / 2], mb / dec_t[dec_t.size() / 2], ok ? "" : "  ROUND TRIP FAILED");
        if (!ok) status = 1;
    }
    return status;
}
