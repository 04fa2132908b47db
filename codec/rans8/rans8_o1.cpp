// 4x8 codec, order 1: one frequency table per preceding byte.
//
// Lanes: with q = floor(n / 4), R0..R2 code the shares [k*q, (k+1)*q) and R3
// codes [3q, n).  Inside a share a byte's context is the byte before it; each
// share starts in context 0.  The encoder codes R3's excess over 4q first,
// then positions j = q-1 down to 0 of every share (R3 down to R0); the
// decoder reads them forwards and finishes R3's excess one byte at a time.
#include <cstdlib>

#include "rans8/normalise8.h"
#include "rans8/rans8_core.h"
#include "tessaloom/rans8.h"

namespace tessaloom {
namespace {

struct EncoderWork {
    uint32_t F[256][256];
    SymbolCoder coder[256][256];
};

// Decoder row: slot owners plus (frequency, cumulative) per symbol.
struct Row {
    uint8_t slot[RANS8_SCALE];
    struct {
        uint32_t f, c;
    } fc[256];
};
static_assert(sizeof(Row) == 6144, "one row of the decoder work area");

}  // namespace
}  // namespace tessaloom

using namespace tessaloom;

extern "C" uint8_t *rans8_compress_o1(const uint8_t *in, uint32_t in_size, uint32_t *out_size) {
    if (in_size < 4) return rans8_compress_o0(in, in_size, out_size);
    if (!out_size || !in || in_size > RANS8_MAX_RAW) return nullptr;
    const uint32_t n = in_size, q = n / 4;
    const size_t bsize = rans8_buffer_size(n);
    EncoderWork *w = static_cast<EncoderWork *>(std::calloc(1, sizeof(EncoderWork)));
    uint8_t *out = static_cast<uint8_t *>(std::malloc(bsize));
    if (!w || !out) {
        std::free(w);
        std::free(out);
        return nullptr;
    }

    // Pair counts, plus the share starts (coded in context 0).  The last
    // byte's context gets one more to its total, so it is listed even when
    // that byte occurs nowhere else.
    w->F[0][in[0]]++;
    table8_count_pairs(in, n, w->F);
    uint32_t T[256];
    for (int c = 0; c < 256; c++) {
        uint32_t t = 0;
        for (int s = 0; s < 256; s++) t += w->F[c][s];
        T[c] = t;
    }
    T[in[n - 1]]++;
    w->F[0][in[q]]++;
    w->F[0][in[2 * q]]++;
    w->F[0][in[3 * q]]++;
    T[0] += 3;

    uint8_t *p = out + RANS8_HEADER;
    int ctx_run = 0;
    for (int c = 0; c < 256; c++) {
        if (!T[c]) continue;
        rans8_normalise_o1(w->F[c], T[c]);
        p = table8_put_entry(p, c, T, &ctx_run);
        p = table8_write(p, w->F[c], w->coder[c], RANS8_RULE);
    }
    *p++ = 0;
    uint8_t *const table_end = p;

    uint8_t *const high = out + bsize;
    p = high;
    uint32_t R[4] = {RANS8_L, RANS8_L, RANS8_L, RANS8_L};
    const SymbolCoder(*C)[256] = w->coder;
    for (uint32_t i = n; i-- > 4 * q;) rans8_put(&R[3], &p, C[in[i - 1]][in[i]]);
    for (uint32_t j = q; j-- > 1;) {
        // At most eight bytes per round, this one and the final round in
        // context 0 included, then the states; the buffer's slack makes this
        // a safeguard that valid inputs never trip.
        if (p - table_end < ptrdiff_t(2 * RANS8_GROUP_BYTES + RANS8_STATES)) {
            std::free(w);
            std::free(out);
            return nullptr;
        }
        for (int k = 3; k >= 0; k--) {
            const uint32_t i = uint32_t(k) * q + j;
            rans8_put(&R[k], &p, C[in[i - 1]][in[i]]);
        }
    }
    for (int k = 3; k >= 0; k--) rans8_put(&R[k], &p, C[0][in[uint32_t(k) * q]]);
    std::free(w);

    rans8_flush(&p, R);
    *out_size = rans8_finish(out, table_end, p, high, 1, n);
    return out;
}

extern "C" uint8_t *rans8_uncompress_o1(const uint8_t *in, uint32_t in_size, uint32_t *out_size) {
    uint32_t raw;
    if (!out_size || !rans8_check_header(in, in_size, 27, 1, &raw)) return nullptr;
    Row *rows = static_cast<Row *>(std::calloc(256, sizeof(Row)));
    if (!rows) return nullptr;

    // Rows are handed out in order of first appearance, as a context or as a
    // symbol, so the rows in use sit together; values never seen use row 0.
    uint8_t row_of[256] = {};
    bool has_row[256] = {};
    int next_row = 0;
    auto row = [&](int b) -> Row & {
        if (!has_row[b]) {
            has_row[b] = true;
            row_of[b] = uint8_t(next_row++);
        }
        return rows[row_of[b]];
    };
    auto fail = [&]() -> uint8_t * {
        std::free(rows);
        return nullptr;
    };

    Table8Cursor cur = {in + RANS8_HEADER, in + in_size - RANS8_STATES};
    Table8List contexts;
    for (;;) {
        const int c = table8_next(&cur, &contexts);
        if (c == TABLE8_END) break;
        if (c == TABLE8_BAD) return fail();
        Row &rw = row(c);
        Table8List symbols;
        uint32_t total = 0;
        for (;;) {
            const int s = table8_next(&cur, &symbols);
            if (s == TABLE8_END) break;
            if (s == TABLE8_BAD) return fail();
            row(s);
            int f = table8_get_freq(&cur);
            if (f < 0) return fail();
            if (f == 0) f = RANS8_SCALE;
            if (total + uint32_t(f) > RANS8_SCALE) return fail();
            rw.fc[s].f = uint32_t(f);
            rw.fc[s].c = total;
            std::memset(rw.slot + total, s, size_t(f));
            total += uint32_t(f);
        }
        if (total != RANS8_TOTAL && total != RANS8_SCALE) return fail();
        if (total == RANS8_TOTAL) rw.slot[4095] = rw.slot[4094];
    }
    const Row *row_ptr[256];
    for (int b = 0; b < 256; b++) row_ptr[b] = &rows[row_of[b]];

    uint32_t R[4];
    if (!rans8_load_states(cur.p, R)) return fail();
    const uint8_t *p = cur.p + RANS8_STATES;
    const uint8_t *const end = in + in_size;
    uint8_t *out = static_cast<uint8_t *>(std::malloc(raw ? raw : 1));
    if (!out) return fail();

    const uint32_t q = raw / 4;
    uint8_t ctx[4] = {0, 0, 0, 0};
    auto step = [&](int k) -> uint8_t {
        const Row *rw = row_ptr[ctx[k]];
        const uint32_t slot = R[k] & (RANS8_SCALE - 1);
        const uint8_t s = rw->slot[slot];
        R[k] = (R[k] >> RANS8_SCALE_BITS) * rw->fc[s].f + slot - rw->fc[s].c;
        ctx[k] = s;
        return s;
    };
    // Stops at the first state the stream cannot refill; at the end every
    // lane must be back at L, where the encoder started it (each lane's last
    // symbol is decoded with a full step).
    // The rounds run unchecked while a whole group's bytes remain (the test
    // of rans8_renorm_group, hoisted), then with bounded refills.
    uint32_t j = 0;
    for (; j < q && end - p > ptrdiff_t(RANS8_GROUP_BYTES); j++) {
        for (int k = 0; k < 4; k++) out[uint32_t(k) * q + j] = step(k);
        rans8_renorm_pair(&R[0], &R[1], &p);
        rans8_renorm_pair(&R[2], &R[3], &p);
    }
    bool ok = true;
    for (; ok && j < q; j++) {
        for (int k = 0; k < 4; k++) out[uint32_t(k) * q + j] = step(k);
        ok = rans8_renorm_group(R, &p, end);
    }
    for (uint32_t i = 4 * q; ok && i < raw; i++) {
        out[i] = step(3);
        ok = rans8_renorm_bounded(&R[3], &p, end);
    }
    std::free(rows);
    if (!ok || !rans8_states_home(R)) {
        std::free(out);
        return nullptr;
    }
    *out_size = raw;
    return out;
}
