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

// Reads the context alphabet and the rows from body[0..end), handing every
// context to the sink in increasing order; returns the bytes consumed or 0.
size_t read_body(const uint8_t *body, const uint8_t *end, uint32_t shift, O1RowSink sink, void *sink_arg) {
    uint8_t present[256] = {0};
    const size_t used = freq_read_alphabet(body, end, present);
    if (!used) return 0;
    uint32_t members[256];
    int m = 0;
    for (int j = 0; j < 256; j++)
        if (present[j]) members[m++] = uint32_t(j);

    const uint32_t total = 1u << shift;
    const uint8_t *p = body + used;
    for (int ctx = 0; ctx < 256; ctx++) {
        if (!present[ctx]) {
            sink(sink_arg, ctx, nullptr, nullptr, false);
            continue;
        }
        // Only the members' counts are read (freq_scale_row), so only they
        // are set, zeros included.
        uint32_t counts[256];
        uint64_t sum = 0;
        uint32_t run = 0;
        const uint8_t *const row_start = p;
        for (int i = 0; i < m; i++) {
            if (run > 0 || p >= end) {
                run -= run > 0;
                counts[members[i]] = 0;
                continue;
            }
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
        if (sum == 0) {
            sink(sink_arg, ctx, nullptr, nullptr, false);
            continue;
        }
        uint16_t freq[256], start[256];
        if (!freq_scale_row(counts, members, m, sum, total, freq, start)) return 0;
        sink(sink_arg, ctx, freq, start, true);
    }
    return size_t(p - body);
}

void model_sink(void *arg, int ctx, const uint16_t *freq, const uint16_t *start, bool has_slots) {
    O1Freqs *model = static_cast<O1Freqs *>(arg);
    FreqStart *row = model->fs[ctx];
    model->has_slots[ctx] = has_slots;
    if (!freq) {
        std::memset(row, 0, sizeof model->fs[ctx]);
        return;
    }
    for (int j = 0; j < 256; j++) row[j] = FreqStart{freq[j], start[j]};
}

}  // namespace

size_t freq_read_o1_rows(const uint8_t *in, size_t in_size, uint32_t shift, O1RowSink sink, void *sink_arg) {
    if (in_size < 1 || (in[0] >> 4) != shift || (shift != 10 && shift != 12)) return 0;
    const uint8_t *const end = in + in_size;
    if (!(in[0] & 1)) {
        const size_t used = read_body(in + 1, end, shift, sink, sink_arg);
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
    if (rans16_dec_o0_x4(p, K, body, U)) used = read_body(body, body + U, shift, sink, sink_arg);
    std::free(body);
    return used ? size_t(p - in) + K : 0;
}

size_t freq_read_o1(const uint8_t *in, size_t in_size, O1Freqs *model) {
    if (in_size < 1) return 0;
    model->shift = in[0] >> 4;
    return freq_read_o1_rows(in, in_size, model->shift, model_sink, model);
}

}  // namespace tessaloom
