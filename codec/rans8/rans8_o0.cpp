// 4x8 codec, order 0: one frequency table for the whole input.
//
// Lanes: position i is coded by state R(i mod 4).  The encoder codes the
// n mod 4 tail first (R0 takes the first tail byte), then the groups of four
// from last to first, R3 down to R0 inside a group; the decoder reads groups
// forwards and resolves the tail by lookup in the final states.
//
// Final check.  A tail lane coded its byte first, from L; for a frequency of
// 16 or less that step shed one byte of L, the last byte of the stream in
// lane order.  So one more step of each tail lane with its renormalisation
// (reading those bytes) must give L, as every other lane must end at L.
#include <cstdlib>

#include "rans8/normalise8.h"
#include "rans8/rans8_core.h"
#include "tessaloom/rans8.h"

using namespace tessaloom;

extern "C" uint8_t *rans8_compress_o0(const uint8_t *in, uint32_t in_size, uint32_t *out_size) {
    if (!out_size || (in_size && !in) || in_size > RANS8_MAX_RAW) return nullptr;
    const uint32_t n = in_size;
    const size_t bsize = rans8_buffer_size(n);
    uint8_t *out = static_cast<uint8_t *>(std::malloc(bsize));
    if (!out) return nullptr;

    uint32_t F[256];
    table8_count_bytes(in, n, F);
    rans8_normalise_o0(F, n);
    SymbolCoder coders[256];
    uint8_t *const table_end = table8_write(out + RANS8_HEADER, F, coders, RANS8_RULE);

    uint8_t *const high = out + bsize;
    uint8_t *p = high;
    uint32_t R[4] = {RANS8_L, RANS8_L, RANS8_L, RANS8_L};
    const uint32_t r = n & 3;
    // The tail: at most six bytes, far inside the buffer's slack.
    for (uint32_t k = r; k-- > 0;) rans8_put(&R[k], &p, coders[in[n - r + k]]);
    for (uint32_t i = n - r; i > 0; i -= 4) {
        // Each group writes at most eight bytes; the slack of the buffer makes
        // this test a safeguard that valid inputs never trip.
        if (p - table_end < ptrdiff_t(RANS8_GROUP_BYTES + RANS8_STATES)) {
            std::free(out);
            return nullptr;
        }
        rans8_put(&R[3], &p, coders[in[i - 1]]);
        rans8_put(&R[2], &p, coders[in[i - 2]]);
        rans8_put(&R[1], &p, coders[in[i - 3]]);
        rans8_put(&R[0], &p, coders[in[i - 4]]);
    }
    rans8_flush(&p, R);
    *out_size = rans8_finish(out, table_end, p, high, 0, n);
    return out;
}

extern "C" uint8_t *rans8_uncompress_o0(const uint8_t *in, uint32_t in_size, uint32_t *out_size) {
    uint32_t raw;
    if (!out_size || !rans8_check_header(in, in_size, 26, 0, &raw)) return nullptr;

    // Slot table: each entry packs the owner (bits 24..31), the slot's offset
    // in the owner's range (12..23) and the owner's frequency less one
    // (0..11); frequencies of slots that exist are 1 to 4096 and offsets at
    // most 4095, so one 32-bit load resolves a step.
    uint32_t slots[RANS8_SCALE];
    Table8Cursor cur = {in + RANS8_HEADER, in + in_size - RANS8_STATES};
    Table8List list;
    uint32_t total = 0;
    for (;;) {
        const int s = table8_next(&cur, &list);
        if (s == TABLE8_END) break;
        const int f = s == TABLE8_BAD ? -1 : table8_get_freq(&cur);
        if (f < 0 || total + uint32_t(f) > RANS8_SCALE) return nullptr;
        for (int i = 0; i < f; i++) slots[total + i] = uint32_t(s) << 24 | uint32_t(i) << 12 | uint32_t(f - 1);
        total += uint32_t(f);
    }
    if (total != RANS8_TOTAL && total != RANS8_SCALE) return nullptr;
    // The slot an encoder never produces takes slot 4094's symbol and
    // frequency and the next offset (at most that frequency, so at most 4095).
    if (total == RANS8_TOTAL) slots[4095] = slots[4094] + (1u << 12);

    // Every table byte lay below in_size - 16, so the states are readable.
    uint32_t R[4];
    if (!rans8_load_states(cur.p, R)) return nullptr;
    const uint8_t *p = cur.p + RANS8_STATES;
    const uint8_t *const end = in + in_size;

    // A symbol with all 4096 slots leaves a state as it is: the final check
    // is decided by the initial states.
    if (total == RANS8_SCALE && (slots[0] & 0xFFF) == RANS8_SCALE - 1 && !rans8_states_home(R)) return nullptr;

    uint8_t *out = static_cast<uint8_t *>(std::malloc(raw ? raw : 1));
    if (!out) return nullptr;
    auto step = [&](int k) {
        const uint32_t e = slots[R[k] & (RANS8_SCALE - 1)];
        R[k] = (R[k] >> RANS8_SCALE_BITS) * ((e & 0xFFF) + 1) + ((e >> 12) & 0xFFF);
        return uint8_t(e >> 24);
    };
    const uint32_t groups_end = raw & ~3u;
    for (uint32_t i = 0; i < groups_end; i += 4) {
        for (int k = 0; k < 4; k++) out[i + k] = step(k);
        if (!rans8_renorm_group(R, &p, end)) {
            std::free(out);
            return nullptr;
        }
    }
    bool ok = true;
    for (uint32_t k = 0; k < (raw & 3); k++) {
        out[groups_end + k] = step(int(k));
        ok &= rans8_renorm_bounded(&R[k], &p, end);
    }
    if (!ok || !rans8_states_home(R)) {
        std::free(out);
        return nullptr;
    }
    *out_size = raw;
    return out;
}
