// The order-1 table of the 4x16 codec: choosing its precision, writing it
// (with the encoder's 256 x 256 records) and reading it back.
#include "rans16/freq_o1.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/varint.h"
#include "rans16/kernels.h"

namespace tessaloom {

// ---------------------------------------------------------------- precision
//
// For every context the cost of coding its symbols is estimated at 10 and at
// 12 bits of precision: the information content -f * ln(f / T * 2^S) of each
// symbol, corrected by ln(2^S + (symbols that would round up to frequency 1))
// for the probability mass the rounding takes away, plus a per-symbol table
// cost (1.3 resp. 4.7).  12 bits are used only when they win by at least 1 %
// and some context actually needs more than 1024.
//
// The logarithm is a fast approximation from the bit pattern of the double:
// its exponent and mantissa read as an integer are an affine function of
// log2(x) to within a few percent.  Both sides must compute exactly this
// approximation (it decides the stream's bytes), so it is kept as written.

namespace {

double fast_log(double x) {
    if (x <= 1) return 0.040192010842229405;  // the approximation's value at 1
    int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return double(bits - 0x3FEF127E83D16F12) * 1.539095918623324e-16;
}

}  // namespace

int o1_choose_shift(const uint32_t T[256], const uint32_t (*F)[256], const O1RowLists &lists,
                    uint32_t target[256]) {
    // Zero counts add nothing to either estimate, so each row is read at its
    // listed (non-zero) members alone, in the same order: the sums, and with
    // them the choice, are those of a pass over every member.
    const uint32_t *const members = lists.members;
    double e10 = 0, e12 = 0;
    uint32_t largest = 0;
    for (int c = 0; c < 256; c++) {
        if (!T[c]) continue;
        const uint8_t *const at = lists.at[c];
        const int n = lists.n[c];
        uint32_t P = 1;
        while (P < T[c]) P <<= 1;
        // floor(P / f) > 1024 exactly when P >= 1025 f (likewise for 4096).
        uint32_t a = 0, b = 0;
        for (int i = 0; i < n; i++) {
            const uint64_t f = F[c][members[at[i]]];
            a += P >= 1025 * f;
            b += P >= 4097 * f;
        }
        const double g10 = std::log(double(a + 1024)), g12 = std::log(double(b + 4096));
        const double scale10 = 1024.0 / T[c], scale12 = 4096.0 / T[c];
        for (int i = 0; i < n; i++) {
            const double fd = F[c][members[at[i]]];
            const double x10 = fd * scale10;
            const double x12 = fd * scale12;
            e10 += -fd * (fast_log(x10) - g10) + 1.3;
            e12 += -fd * (fast_log(x12) - g12) + 4.7;
        }
        uint32_t t = P;
        if (n < 64 && t > 128) t >>= 1;
        if (t > 1024) {
            t >>= 1;
            if (t > 4096) t = 4096;
        }
        target[c] = t;
        if (t > largest) largest = t;
    }
    if (e10 / e12 < 1.01) return 10;
    return largest > 1024 ? 12 : 10;
}

void o1_list_rows(const uint32_t T[256], const uint32_t (*F)[256], O1RowLists *lists) {
    int m = 0;
    for (uint32_t j = 0; j < 256; j++)
        if (T[j]) lists->members[m++] = j;
    lists->m = m;
    for (int c = 0; c < 256; c++) {
        if (!T[c]) continue;
        // Every position is written, the count advances past non-zero
        // entries only: no branch on the counts.
        uint8_t *const at = lists->at[c];
        int n = 0;
        for (int i = 0; i < m; i++) {
            at[n] = uint8_t(i);
            n += F[c][lists->members[i]] != 0;
        }
        lists->n[c] = uint16_t(n);
    }
}

// ---------------------------------------------------------------- writing

namespace {

// One row over the alphabet members: non-zero frequencies as varints, a zero
// as 0 followed by how many of the next members are zero as well.  The row's
// non-zero members are at[0..n) (indices into members, increasing), so each
// stretch of zeros between them is one such pair.
uint8_t *write_row(uint8_t *p, const uint32_t row[256], const uint32_t members[256], int m,
                   const uint8_t *at, int n) {
    int prev = -1;
    for (int k = 0; k <= n; k++) {
        const int i = k < n ? at[k] : m;
        const int zeros = i - prev - 1;
        if (zeros > 0) {
            *p++ = 0;
            *p++ = uint8_t(zeros - 1);
        }
        if (k < n) p += varint_put_u32(p, nullptr, row[members[i]]);
        prev = i;
    }
    return p;
}

}  // namespace

size_t freq_o1_compress_body(uint8_t *out, size_t len) {
    if (len <= FREQ_O1_COMPRESS_MIN) return len;
    const uint32_t U = uint32_t(len - 1);
    uint32_t K = 0;
    uint8_t *packed = rans16_enc_o0_x4(out + 1, U, nullptr, &K);
    if (!packed) return len;
    if (len > size_t(K) + 6) {
        uint8_t *p = out + 1;
        p += varint_put_u32(p, nullptr, U);
        p += varint_put_u32(p, nullptr, K);
        std::memcpy(p, packed, K);
        out[0] |= 1;
        len = size_t(p - out) + K;
    }
    std::free(packed);
    return len;
}

int freq_write_o1(const uint8_t *in, uint32_t n, int states, uint8_t *out, size_t *table_len,
                  SymbolCoder *coders) {
    struct Work {
        O1Counts counts;
        O1RowLists lists;
    };
    Work *w = static_cast<Work *>(std::malloc(sizeof(Work)));
    if (!w) return 0;
    O1Counts *const c = &w->counts;
    O1RowLists *const lists = &w->lists;
    freq_count_o1_rows(in, n, states, c);

    uint8_t *p = out + 1;
    p += freq_write_alphabet(p, c->T);
    o1_list_rows(c->T, c->F, lists);
    const uint32_t *const members = lists->members;
    const int m = lists->m;

    uint32_t target[256];
    const int shift = o1_choose_shift(c->T, c->F, *lists, target);
    const uint32_t total = 1u << shift;
    for (int i = 0; i < m; i++) {
        const uint32_t ctx = members[i];
        uint32_t *row = c->F[ctx];
        uint32_t t = target[ctx];
        if (shift == 10 && t > 1024) t = 1024;
        // Only bytes that occur can follow ctx, so every non-zero count of
        // the row is at a listed member: the row is worked on at those
        // alone (normalising skips zeros, and leaves every non-zero count
        // non-zero).  A row without counts (only the last byte's context
        // can be one) normalises to t on symbol 0, which is always member 0;
        // it is then listed as that one member.
        uint8_t *const at = lists->at[ctx];
        int nz = lists->n[ctx];
        uint32_t listed[256];
        for (int k = 0; k < nz; k++) listed[k] = members[at[k]];
        if (!freq_normalise_members(row, listed, nz, c->T[ctx], t)) {
            std::free(w);
            return 0;
        }
        if (nz == 0) {
            at[0] = 0;
            listed[0] = members[0];
            nz = 1;
        }
        p = write_row(p, row, members, m, at, nz);
        const uint32_t scale = total / t;  // both powers of two
        SymbolCoder *const rc = coders + ctx * 256;
        uint32_t start = 0;
        for (int k = 0; k < nz; k++) {
            const uint32_t j = listed[k], f = row[j] * scale;
            symbol_coder_init(rc[j], start, f, uint32_t(shift));
            start += f;
        }
    }
    std::free(w);
    out[0] = uint8_t(shift << 4);
    *table_len = freq_o1_compress_body(out, size_t(p - out));
    return shift;
}

// ---------------------------------------------------------------- reading
//
// Every read is bounded: the header and varints by the block, the body by
// its own end (the block's end, or the decompressed buffer's).  Counts above
// 2^shift are rejected as they are read, so that no sum or doubling can wrap;
// a compressed body longer than any valid table is rejected before its
// buffer is allocated.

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
    O1Row row;
    for (int ctx = 0; ctx < 256; ctx++) {
        if (!present[ctx]) {
            sink(sink_arg, ctx, nullptr);
            continue;
        }
        // The non-zero counts are kept with their symbols, in member order;
        // each is at most total (checked as read), so it fits 16 bits and
        // the sum of a row (at most 256 of them) cannot wrap.
        // A zero is followed by the count of further zero members, which
        // are skipped at once; members left when the body ends are zero.
        // Counts below 128 are single varint bytes, read in place.
        int n = 0;
        uint32_t sum = 0;
        const uint8_t *const row_start = p;
        for (int i = 0; i < m && p < end; i++) {
            uint32_t f = *p;
            if (f < 0x80)
                p++;
            else
                p += varint_get_u32(p, end, &f);
            if (f == 0) {
                if (p >= end) return 0;
                i += *p++;
                continue;
            }
            if (f > total) return 0;
            row.sym[n] = uint8_t(members[i]);
            row.freq[n] = uint16_t(f);
            n++;
            sum += f;
        }
        if (p == row_start) return 0;
        if (sum == 0) {
            sink(sink_arg, ctx, nullptr);
            continue;
        }
        // The counts are doubled until they reach total; the row is valid
        // exactly when they then fill it (as freq_scale_row decides for
        // order 0), and then no scaled count exceeds total.
        uint32_t k = 0;
        while ((uint64_t(sum) << k) < total) k++;
        if ((uint64_t(sum) << k) != total) return 0;
        for (int i = 0; i < n; i++) row.freq[i] = uint16_t(row.freq[i] << k);
        row.n = n;
        sink(sink_arg, ctx, &row);
    }
    return size_t(p - body);
}

void model_sink(void *arg, int ctx, const O1Row *r) {
    O1Freqs *model = static_cast<O1Freqs *>(arg);
    FreqStart *row = model->fs[ctx];
    model->has_slots[ctx] = r != nullptr;
    std::memset(row, 0, sizeof model->fs[ctx]);
    if (!r) return;
    uint32_t start = 0;
    for (int i = 0; i < r->n; i++) {
        row[r->sym[i]] = FreqStart{r->freq[i], uint16_t(start)};
        start += r->freq[i];
    }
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
