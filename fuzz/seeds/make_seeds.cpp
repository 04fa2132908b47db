// Writes the seed corpora of the fuzz targets: real data sampled from the
// data corpus (plus a few structured edge cases), turned into streams by each
// codec under several flags, and the parameter-prefixed inputs of the round
// trip targets.  Usage: fuzz_make_seeds <corpus folder> <fuzz/corpus folder>.
//
// Samples are short (a few hundred bytes, a little over 1000 where 32-way
// coding needs it), so the whole seed set stays small; the fuzzer grows the
// rest.  Output names are <sample>_<parameters>, so reruns overwrite.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fastq/bases.h"
#include "fastq/names.h"
#include "rans16/kernels.h"
#include "tessaloom/tessaloom.h"
#ifdef FUZZ_HAVE_RANS32
#include "rans32/rans32.h"
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

struct Sample {
    std::string name;
    Bytes data;
};

Bytes slice(const fs::path &file, size_t offset, size_t len) {
    std::ifstream f(file, std::ios::binary);
    Bytes all((std::istreambuf_iterator<char>(f)), {});
    if (offset >= all.size()) return {};
    if (len > all.size() - offset) len = all.size() - offset;
    return Bytes(all.begin() + long(offset), all.begin() + long(offset + len));
}

std::vector<Sample> samples(const fs::path &corpus, size_t len) {
    struct Pick {
        const char *tag, *file;
        size_t offset;
    };
    const Pick picks[] = {
        {"text", "orig/text_en_alice29.txt", 20000},
        {"qual", "derived/fq_ERR127302_qual_lines_nl.txt", 7300},
        {"bases", "derived/dna_lambda_phage_bases.txt", 1000},
        {"names", "derived/fq_ERR127302_names_nl.txt", 0},
        {"u32", "derived/u32le_nanopore_read_lengths.bin", 0},
        {"jpeg", "orig/bin_jpeg_fireworks.jpeg", 4000},
        {"core", "orig/elf_x86-64_core_dump_sparse.core", 0},
        {"q8bin", "derived/fq_HiSeqX_8bin_qual_lines_nl.txt", 0},
    };
    std::vector<Sample> out;
    for (const Pick &p : picks) {
        Bytes d = slice(corpus / p.file, p.offset, len);
        if (!d.empty()) out.push_back({std::string(p.tag) + std::to_string(len), d});
    }
    // Structured cases that need no corpus.
    out.push_back({"one" + std::to_string(len), Bytes(len, 'A')});
    Bytes all(len);
    for (size_t i = 0; i < len; ++i) all[i] = uint8_t(i * 7);
    out.push_back({"all" + std::to_string(len), all});
    return out;
}

[[maybe_unused]] void write(const fs::path &dir, const std::string &name, const uint8_t *p, size_t n) {
    fs::create_directories(dir);
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char *>(p), std::streamsize(n));
}

[[maybe_unused]] std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

[[maybe_unused]] Bytes with_header(std::initializer_list<uint8_t> head, const Bytes &d) {
    Bytes b(head);
    b.insert(b.end(), d.begin(), d.end());
    return b;
}

#ifdef FUZZ_HAVE_RANS16
void rans16_seeds(const fs::path &out, const std::vector<Sample> &small,
                  const std::vector<Sample> &large) {
    // Flags of the decode seeds: every transform, both orders, both widths
    // (32-way only above 1000 bytes), striping, no stored size, stored data.
    const int narrow[] = {0x00, 0x01, 0x40, 0x80, 0xC1, 0x10, 0x11, 0x08 | (3 << 8), 0x09, 0x20};
    const int wide[] = {0x04, 0x05, 0xC5, 0x44, 0x0D};
    auto streams = [&](const std::vector<Sample> &ss, const int *flags, size_t nf) {
        for (const Sample &s : ss)
            for (size_t i = 0; i < nf; ++i) {
                uint32_t len = 0;
                uint8_t *z = rans16_compress(s.data.data(), uint32_t(s.data.size()), &len, flags[i]);
                if (!z) continue;
                write(out / "rans16_decode", s.name + "_" + hex(unsigned(flags[i])), z, len);
                std::free(z);
            }
    };
    streams(small, narrow, std::size(narrow));
    streams(large, wide, std::size(wide));

    // Round trip: flags byte, stripes, steering, tiling, then the data.
    for (const Sample &s : small) {
        write(out / "rans16_roundtrip", s.name + "_c1",
              with_header({0xC1, 0, 0x40, 0}, s.data).data(), s.data.size() + 4);
        write(out / "rans16_roundtrip", s.name + "_9",
              with_header({0x09, 2, 0x90, 0}, s.data).data(), s.data.size() + 4);
    }
    for (const Sample &s : large)
        write(out / "rans16_roundtrip", s.name + "_c5",
              with_header({0xC5, 0, 0x04, 0}, s.data).data(), s.data.size() + 4);
}
#endif

#ifdef FUZZ_HAVE_RANS16_KERNELS
void rans16_kernel_seeds(const fs::path &out, const std::vector<Sample> &small,
                         const std::vector<Sample> &large) {
    // Kernel blocks: family byte, output length (3 bytes), block.
    using Enc = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);
    const Enc encs[4] = {rans16_enc_o0_x4, rans16_enc_o1_x4, rans16_enc_o0_x32, rans16_enc_o1_x32};
    for (int k = 0; k < 4; ++k)
        for (const Sample &s : (k < 2 ? small : large)) {
            uint32_t len = 0;
            const uint32_t n = uint32_t(s.data.size());
            uint8_t *b = encs[k](s.data.data(), n, nullptr, &len);
            if (!b) continue;
            Bytes in = {uint8_t(k), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)};
            in.insert(in.end(), b, b + len);
            write(out / "rans16_kernel_decode", s.name + "_k" + hex(unsigned(k)), in.data(), in.size());
            std::free(b);
            Bytes raw = with_header({uint8_t(k | 8), 0}, s.data);
            write(out / "rans16_kernel_encode", s.name + "_k" + hex(unsigned(k)), raw.data(), raw.size());
        }
}
#endif

#ifdef FUZZ_HAVE_RANGE
void range_seeds(const fs::path &out, const std::vector<Sample> &small) {
    const int flags[] = {0x00, 0x01, 0x40, 0x41, 0x80, 0xC1, 0x10, 0x08, 0x09 | (8 << 8), 0x20, 0x02};
    for (const Sample &s : small) {
        for (int f : flags) {
            uint32_t len = 0;
            uint8_t *z = range_compress(s.data.data(), uint32_t(s.data.size()), &len, f);
            if (!z) continue;
            write(out / "range_decode", s.name + "_" + hex(unsigned(f)), z, len);
            std::free(z);
        }
        const Bytes a = with_header({0xC1, 0, 0x02, 0, 0}, s.data);
        write(out / "range_roundtrip", s.name + "_c1", a.data(), a.size());
        const Bytes b = with_header({0x49, 3, 0x08, 0, 0x80}, s.data);
        write(out / "range_roundtrip", s.name + "_49", b.data(), b.size());
    }
}
#endif

#ifdef FUZZ_HAVE_RANS8
void rans8_seeds(const fs::path &out, const std::vector<Sample> &small) {
    for (const Sample &s : small) {
        for (int order = 0; order < 2; ++order) {
            uint32_t len = 0;
            uint8_t *z = rans8_compress(s.data.data(), uint32_t(s.data.size()), &len, order);
            if (!z) continue;
            write(out / "rans8_decode", s.name + "_o" + hex(unsigned(order)), z, len);
            std::free(z);
            const Bytes a = with_header({uint8_t(order), 0}, s.data);
            write(out / "rans8_roundtrip", s.name + "_o" + hex(unsigned(order)), a.data(), a.size());
        }
    }
}
#endif

#ifdef FUZZ_HAVE_RANS32
void rans32_seeds(const fs::path &out, const std::vector<Sample> &small) {
    for (const Sample &s : small) {
        for (int order = 0; order < 2; ++order) {
            uint32_t len = 0;
            uint8_t *z = rans32_compress(s.data.data(), uint32_t(s.data.size()), &len, order);
            if (!z) continue;
            write(out / "rans32_decode", s.name + "_o" + hex(unsigned(order)), z, len);
            std::free(z);
            const Bytes a = with_header({uint8_t(order), 1, 0}, s.data);
            write(out / "rans32_roundtrip", s.name + "_o" + hex(unsigned(order)), a.data(), a.size());
        }
    }
}

// bounded_work: a selector byte (0 the 4x16 container, 1 the arithmetic
// one, 2 the 32-way order 0) and a stream, as made and with its stored
// length raised to 4 MiB and cut in half: a few bytes announcing far more
// than they hold.
void bounded_work_seeds(const fs::path &out, const std::vector<Sample> &small,
                        const std::vector<Sample> &large) {
    auto put = [&](const std::string &name, uint8_t selector, const uint8_t *z, uint32_t len, bool varint) {
        Bytes b = with_header({selector}, Bytes(z, z + len));
        write(out / "bounded_work", name, b.data(), b.size());
        if (varint) {
            // Flags byte, then the length varint: replaced by 4 MiB.
            size_t k = 2;
            while (k < b.size() && (b[k] & 0x80)) k++;
            b.erase(b.begin() + 2, b.begin() + long(std::min(k + 1, b.size())));
            const uint8_t raised[] = {0x82, 0x80, 0x00};
            b.insert(b.begin() + 2, raised, raised + 3);
        } else {
            b[1] = 0;
            b[2] = 0;
            b[3] = 0x40;
            b[4] = 0;
        }
        b.resize(b.size() / 2 + 3);
        write(out / "bounded_work", name + "_raised_cut", b.data(), b.size());
    };
    for (const std::vector<Sample> *ss : {&small, &large}) {
        for (const Sample &s : *ss) {
            const uint32_t n = uint32_t(s.data.size());
            for (int f : {0x00, 0x04, 0x40, 0x80, 0xC0}) {
                uint32_t len = 0;
                uint8_t *z = rans16_compress(s.data.data(), n, &len, f);
                if (z && !(z[0] & 0x30)) put(s.name + "_r16_" + hex(unsigned(f)), 0, z, len, true);
                std::free(z);
            }
            for (int f : {0x00, 0x01, 0x40, 0x41}) {
                uint32_t len = 0;
                uint8_t *z = range_compress(s.data.data(), n, &len, f);
                if (z && !(z[0] & 0x30)) put(s.name + "_ac_" + hex(unsigned(f)), 1, z, len, true);
                std::free(z);
            }
            uint32_t len = 0;
            uint8_t *z = rans32_compress(s.data.data(), n, &len, 0);
            if (z) put(s.name + "_r32_o0", 2, z, len, false);
            std::free(z);
        }
    }
}
#endif

#ifdef FUZZ_HAVE_FASTQ
// Read-name streams behind their count and text size: the samples cut at
// their newlines (names, but also text and quality lines), and a slice of
// Casava 1.8 names.
void fastq_seeds(const fs::path &corpus, const fs::path &out, const std::vector<Sample> &small) {
    std::vector<Sample> sets = small;
    Bytes casava = slice(corpus / "derived/fq_HiSeqX_names_nl.txt", 0, 1500);
    if (!casava.empty()) sets.push_back({"casava1500", casava});
    for (const Sample &s : sets) {
        std::vector<uint32_t> lengths;
        Bytes text;
        size_t start = 0;
        for (size_t i = 0; i <= s.data.size(); ++i) {
            if (i < s.data.size() && s.data[i] != '\n') continue;
            lengths.push_back(uint32_t(i - start));
            text.insert(text.end(), s.data.begin() + long(start), s.data.begin() + long(i));
            start = i + 1;
        }
        Bytes coded(tessaloom::fastq::names_bound(text.size(), lengths.size()));
        coded.resize(tessaloom::fastq::encode_names(text.data(), lengths.data(), lengths.size(), coded.data(),
                                                    coded.size()));
        const uint32_t count = uint32_t(lengths.size()), size = uint32_t(text.size());
        const Bytes seed = with_header({uint8_t(count), uint8_t(count >> 8), uint8_t(size), uint8_t(size >> 8),
                                        uint8_t(size >> 16), uint8_t(size >> 24)},
                                       coded);
        write(out / "fastq_names", s.name, seed.data(), seed.size());
    }
}
#endif

#ifdef FUZZ_HAVE_FASTQ_BASES
// Base streams of real reads (72 bases each) at a packing and a model level,
// with the reads' lengths in front as bases_decode carves them; and the same
// reads as bases_roundtrip input, as they are and mapped to bases.
void fastq_bases_seeds(const fs::path &corpus, const fs::path &out) {
    struct Pick {
        const char *tag;
        Bytes bases;
    };
    std::vector<Pick> picks;
    const Bytes reads = slice(corpus / "derived/fq_ERR127302_bases_concat.txt", 0, 72 * 40);
    if (!reads.empty()) picks.push_back({"reads", reads});
    Bytes edge;
    for (const char *s : {"NNNNACGTacgtRYKMACGGT", "ACGTTGCANNNNNNNNNNacgtn"}) edge.insert(edge.end(), s, s + 21);
    picks.push_back({"edge", edge});
    for (const Pick &p : picks) {
        std::vector<uint32_t> lengths;
        for (size_t i = 0; i < p.bases.size(); i += 72) lengths.push_back(uint32_t(std::min<size_t>(72, p.bases.size() - i)));
        for (int level : {1, 5}) {
            Bytes coded(tessaloom::fastq::bases_bound(p.bases.size(), lengths.size()));
            const size_t n = tessaloom::fastq::encode_bases(p.bases.data(), p.bases.size(), lengths.data(),
                                                            lengths.size(), level, coded.data(), coded.size());
            Bytes seed{uint8_t(lengths.size())};
            for (uint32_t len : lengths) {
                seed.push_back(uint8_t(len));
                seed.push_back(uint8_t(len >> 8));
            }
            seed.insert(seed.end(), coded.begin(), coded.begin() + long(n));
            write(out / "bases_decode", p.tag + std::string("_l") + std::to_string(level), seed.data(), seed.size());
        }
        const Bytes raw = with_header({4, 72, 0}, p.bases);
        write(out / "bases_roundtrip", p.tag + std::string("_raw"), raw.data(), raw.size());
        const Bytes mapped = with_header({4, 0, 3}, p.bases);
        write(out / "bases_roundtrip", p.tag + std::string("_mapped"), mapped.data(), mapped.size());
    }
}
#endif

}  // namespace

// Frames of 1 KiB blocks at three levels (the decoder's four carving bytes
// ahead), two frames one after the other, and the round trip's five
// settings bytes ahead of the data.
void frame_seeds(const fs::path &out, const std::vector<Sample> &large) {
    uint8_t k = 0;
    for (const Sample &s : large) {
        Bytes two;
        for (int level : {1, 5, 9}) {
            tessaloom_cstream *cs = tessaloom_cstream_create(level, TESSALOOM_FRAME_MIN_BLOCK_SIZE, 1);
            if (!cs) continue;
            Bytes framed(tessaloom_frame_bound(s.data.size()) + TESSALOOM_FRAME_MIN_BLOCK_SIZE);
            tessaloom_inbuf in{s.data.data(), s.data.size(), 0};
            tessaloom_outbuf o{framed.data(), framed.size(), 0};
            const bool ok = tessaloom_cstream_compress(cs, &o, &in, TESSALOOM_END) == 0;
            tessaloom_cstream_free(cs);
            if (!ok) continue;
            framed.resize(o.pos);
            two.insert(two.end(), framed.begin(), framed.end());
            ++k;
            const Bytes d = with_header({k, uint8_t(k * 7), uint8_t(k * 13), uint8_t(k & 1)}, framed);
            write(out / "frame_decode", s.name + "_" + std::to_string(level), d.data(), d.size());
            const Bytes r = with_header({uint8_t(level), k, k, uint8_t(k * 3), uint8_t(k * 5)}, s.data);
            write(out / "frame_roundtrip", s.name + "_" + std::to_string(level), r.data(), r.size());
        }
        const Bytes d = with_header({3, 1, 1, 0}, two);
        write(out / "frame_decode", s.name + "_frames", d.data(), d.size());
    }
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data corpus folder> <seed corpus folder>\n", argv[0]);
        return 1;
    }
    const fs::path corpus = argv[1], out = argv[2];
    const std::vector<Sample> small = samples(corpus, 500);
    [[maybe_unused]] const std::vector<Sample> large = samples(corpus, 1100);
#ifdef FUZZ_HAVE_RANS16
    rans16_seeds(out, small, large);
#endif
#ifdef FUZZ_HAVE_RANS16_KERNELS
    rans16_kernel_seeds(out, small, large);
#endif
#ifdef FUZZ_HAVE_RANGE
    range_seeds(out, small);
#endif
#ifdef FUZZ_HAVE_RANS8
    rans8_seeds(out, small);
#endif
#ifdef FUZZ_HAVE_FASTQ
    fastq_seeds(corpus, out, small);
#endif
#ifdef FUZZ_HAVE_RANS32
    rans32_seeds(out, small);
    bounded_work_seeds(out, small, large);
#endif
    frame_seeds(out, large);
#ifdef FUZZ_HAVE_FASTQ_BASES
    fastq_bases_seeds(corpus, out);
#endif
    return 0;
}
