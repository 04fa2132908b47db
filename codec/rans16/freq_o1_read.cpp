// Reading and validating an order-1 table.
//
// Every read is bounded: the header and varints by the block, the body by
// its own end (the block's end, or the decompressed buffer's).  Counts above
// 2^shift are rejected as they are read, so that no sum or doubling can wrap;
// a compressed body longer than any valid table is rejected before its
// buffer is allocated.
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "rans16/freq_o1.h"
#include "tessaloom/rans16_kernels.h"

namespace tessaloom {

namespace {

// Reads the context alphabet and the rows from body[0..end); returns the
// bytes consumed or 0.
size_t read_body(const uint8_t *body, const uint8_t *end, O1Freqs *model) {
    uint8_t present[256] = {0};
    const size_t used = freq_read_alphabet(body, end, present);
    if (!used) return 0;
    uint32_t members[256];
    int m = 0;
    for (int j = 0; j < 256; j++)
        if (present[j]) members[m++] = uint32_t(j);

    const uint32_t total = 1u << model->shift;
    const uint8_t *p = body + used;
    for (int ctx = 0; ctx < 256; ctx++) {
        FreqStart *row = model->fs[ctx];
        model->has_slots[ctx] = 0;
        if (!present[ctx]) {
            std::memset(row, 0, sizeof model->fs[ctx]);
            continue;
        }
        uint32_t counts[256] = {0};
        uint64_t sum = 0;
        uint32_t run = 0;
        const uint8_t *const row_start = p;
        for (int i = 0; i < m; i++) {
            if (run > 0) {
                run--;
                continue;
            }
            if (p >= end) break;
            uint32_t f;
            p += varint_get_u32(p, end, &f);
            if (f == 0) {
                if (p >= end) return 0;
                run = *p++;
            }
            if (f > total) return 0;
            counts[members[i]] = f;
            sum += f;
        }
        if (p == row_start) return 0;
        uint16_t freq[256], start[256];
        if (sum == 0) {
            std::memset(freq, 0, sizeof freq);
            std::memset(start, 0, sizeof start);
        } else {
            if (!freq_scale_row(counts, members, m, sum, total, freq, start)) return 0;
            model->has_slots[ctx] = 1;
        }
        for (int j = 0; j < 256; j++) row[j] = FreqStart{freq[j], start[j]};
    }
    return size_t(p - body);
}

}  // namespace

size_t freq_read_o1(const uint8_t *in, size_t in_size, O1Freqs *model) {
    if (in_size < 1) return 0;
    const uint8_t *const end = in + in_size;
    const uint32_t shift = in[0] >> 4;
    if (shift != 10 && shift != 12) return 0;
    model->shift = shift;
    if (!(in[0] & 1)) {
        const size_t used = read_body(in + 1, end, model);
        return used ? 1 + used : 0;
    }

    const uint8_t *p = in + 1;
    uint32_t U, K;
    p += varint_get_u32(p, end, &U);
    p += varint_get_u32(p, end, &K);
    // K must leave room for the 16 bytes of a 4-way kernel's states after
    // it.  A block may end right after its states (an input whose every
    // context has a single successor codes without a renormalisation word),
    // so exactly 16 bytes left is valid.
    if (uint64_t(K) + 16 > uint64_t(end - p)) return 0;
    if (U == 0 || U > FREQ_O1_BODY_MAX) return 0;
    uint8_t *body = static_cast<uint8_t *>(std::malloc(U));
    if (!body) return 0;
    size_t used = 0;
    if (rans16_dec_o0_x4(p, K, body, U)) used = read_body(body, body + U, model);
    std::free(body);
    return used ? size_t(p - in) + K : 0;
}

}  // namespace tessaloom
