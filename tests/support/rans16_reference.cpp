#include "support/rans16_reference.h"

#include <cstdlib>

#include "rans16/freq.h"
#include "rans16/freq_o1.h"

namespace testsupport {

namespace {

constexpr uint32_t kLower = 0x8000;

struct Coder {
    std::vector<uint32_t> states;
    std::vector<uint16_t> words;  // in emission order

    explicit Coder(int lanes) : states(size_t(lanes), kLower) {}

    void put(int lane, uint32_t f, uint32_t c, uint32_t shift) {
        uint32_t &x = states[size_t(lane)];
        if (uint64_t(x) >= (uint64_t(f) << (31 - shift))) {
            words.push_back(uint16_t(x));
            x >>= 16;
        }
        x = (x / f << shift) + x % f + c;
    }

    void append_to(std::vector<uint8_t> &block) const {
        for (uint32_t x : states)
            for (int b = 0; b < 4; b++) block.push_back(uint8_t(x >> (8 * b)));
        for (size_t i = words.size(); i-- > 0;) {
            block.push_back(uint8_t(words[i]));
            block.push_back(uint8_t(words[i] >> 8));
        }
    }
};

}  // namespace

std::vector<uint8_t> rans16_reference_o0(const std::vector<uint8_t> &in, int lanes) {
    const uint32_t n = uint32_t(in.size());
    if (n == 0) return {};
    uint32_t F[256] = {0};
    for (uint8_t b : in) F[b]++;
    std::vector<uint8_t> block(tessaloom::FREQ_O0_TABLE_MAX);
    block.resize(tessaloom::freq_write_o0(block.data(), F, n));
    uint32_t C[256], c = 0;
    for (int j = 0; j < 256; j++) {
        C[j] = c;
        c += F[j];
    }
    // The decoder produces positions 0, 1, ..., n-1 in order, position k
    // from lane k mod lanes; so the encoder visits them from n-1 down to 0.
    Coder coder(lanes);
    for (uint32_t k = n; k-- > 0;) coder.put(int(k % uint32_t(lanes)), F[in[k]], C[in[k]], 12);
    coder.append_to(block);
    return block;
}

std::vector<uint8_t> rans16_reference_o1(const std::vector<uint8_t> &in, int lanes) {
    const uint32_t n = uint32_t(in.size());
    std::vector<uint8_t> block(tessaloom::FREQ_O1_TABLE_MAX);
    auto *coders = new tessaloom::SymbolCoder[256 * 256];
    size_t table = 0;
    if (!tessaloom::freq_write_o1(in.data(), n, lanes, block.data(), &table, coders)) std::abort();
    delete[] coders;
    block.resize(table);
    // The model as a decoder reads it (a compressed table is only read with
    // more than 16 bytes behind it, hence the padding).
    std::vector<uint8_t> padded = block;
    padded.resize(table + 4 * size_t(lanes) + 2, 0);
    auto *model = new tessaloom::O1Freqs;
    if (tessaloom::freq_read_o1(padded.data(), padded.size(), model) != table) std::abort();
    const uint32_t shift = model->shift;
    // Decoder order: for i = 0 .. W-1, lanes 0 .. lanes-1 decode position
    // lane * W + i (context 0 at i = 0); then the last lane decodes
    // lanes * W .. n-1.  The encoder visits exactly the reverse.
    const uint32_t W = n / uint32_t(lanes);
    Coder coder(lanes);
    auto code = [&](int lane, uint32_t k, uint32_t ctx) {
        coder.put(lane, model->fs[ctx][in[k]].freq, model->fs[ctx][in[k]].start, shift);
    };
    for (uint32_t k = n; k-- > uint32_t(lanes) * W;) code(lanes - 1, k, in[k - 1]);
    for (uint32_t i = W; i-- > 0;)
        for (int lane = lanes - 1; lane >= 0; lane--) {
            const uint32_t k = uint32_t(lane) * W + i;
            code(lane, k, i ? in[k - 1] : 0);
        }
    delete model;
    coder.append_to(block);
    return block;
}

}  // namespace testsupport
