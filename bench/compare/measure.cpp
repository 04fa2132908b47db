#include "measure.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace compare {

std::vector<Block> cut_blocks(const std::vector<uint8_t> &data, size_t block_bytes) {
    std::vector<Block> blocks;
    for (size_t at = 0; at < data.size(); at += block_bytes)
        blocks.push_back({data.data() + at, std::min(block_bytes, data.size() - at)});
    return blocks;
}

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

std::vector<Measured> measure(const std::vector<const CodecEntry *> &rows,
                              const std::vector<Block> &blocks, int passes,
                              size_t min_pass_bytes) {
    const size_t nb = blocks.size(), nr = rows.size();
    std::vector<Measured> ms(nr);
    // Per row: the encoded blocks, their sizes and the decoded blocks.
    std::vector<std::vector<std::vector<uint8_t>>> enc(nr), dec(nr);
    std::vector<std::vector<size_t>> enc_size(nr, std::vector<size_t>(nb));
    std::vector<std::vector<double>> enc_speed(nr), dec_speed(nr);
    size_t in_bytes = 0;
    for (const Block &b : blocks) in_bytes += b.size;

    for (size_t r = 0; r < nr; ++r) {
        const CodecEntry &e = *rows[r];
        Measured &m = ms[r];
        m.in_bytes = in_bytes;
        if (in_bytes == 0) {
            m.failure = "empty input";
            continue;
        }
        enc[r].resize(nb);
        dec[r].resize(nb);
        // Round trip once: the figures of a codec that does not give the
        // data back are worthless.
        bool ok = true;
        for (size_t i = 0; i < nb && ok; ++i) {
            enc[r][i].resize(e.bound(blocks[i].size));
            dec[r][i].resize(blocks[i].size);
            size_t &got = enc_size[r][i];
            got = e.encode(blocks[i].data, blocks[i].size, enc[r][i].data(), enc[r][i].size());
            if (got == 0) {
                m.failure = "encode failed in block " + std::to_string(i);
                ok = false;
            } else if (!e.decode(enc[r][i].data(), got, dec[r][i].data(), blocks[i].size) ||
                       std::memcmp(dec[r][i].data(), blocks[i].data, blocks[i].size) != 0) {
                m.failure = "round trip failed in block " + std::to_string(i);
                ok = false;
            }
            m.out_bytes += got;
        }
        if (!ok) continue;
        m.ratio = double(m.in_bytes) / double(m.out_bytes);
        m.ok = true;
    }
    if (in_bytes == 0) return ms;

    // Rows interleaved pass by pass, so that a slow spell of the machine
    // falls on every row alike.
    const size_t reps = std::max<size_t>(1, (min_pass_bytes + in_bytes - 1) / in_bytes);
    for (int p = 0; p < passes; ++p) {
        for (size_t r = 0; r < nr; ++r) {
            if (!ms[r].ok) continue;
            const CodecEntry &e = *rows[r];
            auto t0 = Clock::now();
            for (size_t k = 0; k < reps; ++k)
                for (size_t i = 0; i < nb; ++i)
                    enc_size[r][i] = e.encode(blocks[i].data, blocks[i].size, enc[r][i].data(),
                                              enc[r][i].size());
            enc_speed[r].push_back(double(reps * in_bytes) / seconds_since(t0) / 1e6);
            t0 = Clock::now();
            for (size_t k = 0; k < reps; ++k)
                for (size_t i = 0; i < nb; ++i)
                    e.decode(enc[r][i].data(), enc_size[r][i], dec[r][i].data(), blocks[i].size);
            dec_speed[r].push_back(double(reps * in_bytes) / seconds_since(t0) / 1e6);
        }
    }
    for (size_t r = 0; r < nr; ++r) {
        if (!ms[r].ok) continue;
        ms[r].enc_mbs = median(enc_speed[r]);
        ms[r].dec_mbs = median(dec_speed[r]);
    }
    return ms;
}

}  // namespace compare
