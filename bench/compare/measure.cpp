#include "measure.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace compare {

std::vector<Block> cut_blocks(const std::vector<uint8_t> &data) {
    std::vector<Block> blocks;
    for (size_t at = 0; at < data.size(); at += BLOCK_BYTES)
        blocks.push_back({data.data() + at, std::min(BLOCK_BYTES, data.size() - at)});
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

Measured measure(const CodecEntry &e, const std::vector<Block> &blocks, int passes,
                 size_t min_pass_bytes) {
    Measured m;
    const size_t nb = blocks.size();
    std::vector<std::vector<uint8_t>> enc(nb), dec(nb);
    std::vector<size_t> enc_size(nb);
    for (size_t i = 0; i < nb; ++i) {
        enc[i].resize(e.bound(blocks[i].size));
        dec[i].resize(blocks[i].size);
        m.in_bytes += blocks[i].size;
    }
    if (m.in_bytes == 0) {
        m.failure = "empty input";
        return m;
    }

    // Round trip once: the figures of a codec that does not give the data
    // back are worthless.
    for (size_t i = 0; i < nb; ++i) {
        enc_size[i] = e.encode(blocks[i].data, blocks[i].size, enc[i].data(), enc[i].size());
        if (enc_size[i] == 0) {
            m.failure = "encode failed in block " + std::to_string(i);
            return m;
        }
        if (!e.decode(enc[i].data(), enc_size[i], dec[i].data(), blocks[i].size) ||
            std::memcmp(dec[i].data(), blocks[i].data, blocks[i].size) != 0) {
            m.failure = "round trip failed in block " + std::to_string(i);
            return m;
        }
        m.out_bytes += enc_size[i];
    }
    m.ratio = double(m.in_bytes) / double(m.out_bytes);

    const size_t reps = std::max<size_t>(1, (min_pass_bytes + m.in_bytes - 1) / m.in_bytes);
    std::vector<double> enc_speed, dec_speed;
    for (int p = 0; p < passes; ++p) {
        auto t0 = Clock::now();
        for (size_t r = 0; r < reps; ++r)
            for (size_t i = 0; i < nb; ++i)
                enc_size[i] = e.encode(blocks[i].data, blocks[i].size, enc[i].data(), enc[i].size());
        enc_speed.push_back(double(reps * m.in_bytes) / seconds_since(t0) / 1e6);
        t0 = Clock::now();
        for (size_t r = 0; r < reps; ++r)
            for (size_t i = 0; i < nb; ++i)
                e.decode(enc[i].data(), enc_size[i], dec[i].data(), blocks[i].size);
        dec_speed.push_back(double(reps * m.in_bytes) / seconds_since(t0) / 1e6);
    }
    m.enc_mbs = median(enc_speed);
    m.dec_mbs = median(dec_speed);
    m.ok = true;
    return m;
}

}  // namespace compare
