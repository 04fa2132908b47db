// Run-length transform.
//
// Encoding keeps one literal per run of a run symbol and writes the run's
// length minus one as a varint; every other byte is a literal of its own.
// A varint of r - 1 never takes more than r bytes (one byte covers runs of
// up to 128), so the run stream needs at most n bytes.  Runs longer than
// 2^32 bytes, whose length a 32-bit varint cannot hold, are cut into
// several runs of the same symbol; decoding concatenates them back.
//
// Choosing the symbols: value v scores +1 for every byte equal to its
// predecessor and -1 for every byte that starts a run, i.e. its count minus
// twice its number of runs.  A positive score means its runs average more
// than two bytes, which is where a literal plus a varint saves space.  The
// scores come from one count per value and kind of byte (run start or
// continuation), which also tell which values occur at all.
#include "transforms/rle.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "common/arch.h"
#include "common/bytes.h"
#include "common/varint.h"

#ifdef TESSALOOM_X86_64
#include "transforms/x86/rle_scan.h"
#endif

namespace tessaloom {
namespace {

constexpr uint64_t kMaxRun = uint64_t(1) << 32;  // largest run one varint can describe

// The run-length encoder's common case, for at most four run symbols and
// while 16 input bytes remain.  Eight bytes at a time are tested for run
// symbols at once (a byte equal to symbol s is a zero byte of w ^ s * 0x01..,
// and the lowest zero byte of any word is found exactly); the literals
// before the first one are stored as one 8-byte move.  A run symbol's run
// is measured with one 8-byte comparison against the bytes after it; a run
// of 8 or more stops the loop for the general step, as does the 16th-last
// byte.  Returns the next input position; l and u advance.
uint64_t encode_fast(const uint8_t *in, uint64_t i, uint64_t n, const uint8_t *syms, int nsyms,
                     uint8_t *lit, uint64_t &l_io, uint8_t *runs, uint64_t &u_io) {
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    if (nsyms < 1 || nsyms > 4) return i;
#ifdef TESSALOOM_X86_64
    i = x86::encode_fast16(in, i, n, syms, nsyms, lit, l_io, runs, u_io);
    if (n - i >= 32) return i;  // stopped at a long run
#endif
    uint64_t splat[4];
    for (int k = 0; k < 4; k++) splat[k] = uint64_t(syms[k < nsyms ? k : 0]) * ones;
    uint64_t l = l_io, u = u_io;
    while (n - i >= 16) {
        const uint64_t w = load_le64(in + i);
        uint64_t hit = 0;
        for (int k = 0; k < 4; k++) {
            const uint64_t x = w ^ splat[k];
            hit |= (x - ones) & ~x & highs;
        }
        std::memcpy(lit + l, in + i, 8);  // the bytes themselves (w is their little-endian value)
        if (!hit) {
            l += 8;
            i += 8;
            continue;
        }
        const uint64_t t = uint64_t(std::countr_zero(hit)) >> 3;  // literals before the symbol
        l += t;
        i += t;
        const uint8_t c = in[i];
        const uint64_t diff = load_le64(in + i + 1) ^ (uint64_t(c) * ones);
        if (!diff) break;  // a run of 9 or more: the general step
        const uint64_t r = uint64_t(std::countr_zero(diff)) >> 3;
        lit[l++] = c;
        runs[u++] = uint8_t(r);
        i += 1 + r;
    }
    l_io = l;
    u_io = u;
    return i;
}

// The run-length decoder's common case, while 16 bytes of output room and
// 6 run bytes remain: each literal is written as a 16-byte fill (the bytes
// past its run are overwritten by the literals that follow, or lie past the
// end of a short result) and its run byte is taken without a branch on the
// symbol: a literal that is no run symbol takes 0 and leaves the run stream
// where it is.  It stops at the first run of more than 16 bytes or run byte
// of a longer varint, both rare, which the general step decodes.  Returns
// the next literal's index; rp and o advance.
uint64_t decode_fast(const uint8_t *lit, uint64_t i, uint64_t lit_len, const uint8_t *&rp_io,
                     const uint8_t *rend, uint8_t *out, uint64_t &o_io, uint64_t cap,
                     const uint8_t is_run[256]) {
    const uint8_t *rp = rp_io;
    uint64_t o = o_io;
    for (;;) {
        // A literal moves o by 1 to 16 and rp by 0 or 1, so this many
        // literals keep both limits without a test of their own.
        if (i >= lit_len || cap < 16 || o > cap - 16 || rend - rp < 6) break;
        const uint64_t batch = std::min({lit_len - i, (cap - 16 - o) / 16 + 1, uint64_t(rend - rp - 6) + 1});
        const uint64_t stop = i + batch;
        bool long_run = false;
        for (; i < stop; i++) {
            const uint8_t c = lit[i];
            const uint32_t take = is_run[c];
            const uint32_t b = *rp & (0u - take);
            if (b > 15) {
                long_run = true;
                break;
            }
            rp += take;
            const uint64_t fill = uint64_t(c) * 0x0101010101010101u;
            std::memcpy(out + o, &fill, 8);
            std::memcpy(out + o + 8, &fill, 8);
            o += b + 1;
        }
        if (long_run) break;
    }
    rp_io = rp;
    o_io = o;
    return i;
}

}  // namespace

void rle_count(const uint8_t *in, uint64_t n, uint64_t counts[512]) {
    // Four interleaved tables keep consecutive updates of the same entry
    // from waiting on each other; the sums equal one plain table.
    uint64_t t[4][512] = {};
    if (n) t[0][in[0]]++;
    uint64_t i = 1;
#ifdef TESSALOOM_X86_64
    i = x86::rle_count16(in, i, n, t);
#endif
    for (; i + 4 <= n; i += 4) {
        t[0][in[i + 0] | (in[i + 0] == in[i - 1]) << 8]++;
        t[1][in[i + 1] | (in[i + 1] == in[i + 0]) << 8]++;
        t[2][in[i + 2] | (in[i + 2] == in[i + 1]) << 8]++;
        t[3][in[i + 3] | (in[i + 3] == in[i + 2]) << 8]++;
    }
    for (; i < n; i++) t[0][in[i] | (in[i] == in[i - 1]) << 8]++;
    for (int v = 0; v < 512; v++) counts[v] = t[0][v] + t[1][v] + t[2][v] + t[3][v];
}

int rle_choose(const uint64_t counts[512], uint8_t syms[256]) {
    int k = 0;
    for (int v = 0; v < 256; v++)
        if (counts[256 + v] > counts[v]) syms[k++] = uint8_t(v);
    return k;
}

uint8_t *rle_encode(const uint8_t *in, uint64_t n, uint8_t *runs, uint64_t *runs_len,
                    uint8_t *syms, int *nsyms, uint8_t *lit, uint64_t *lit_len) {
    if (!lit) {
        lit = static_cast<uint8_t *>(alloc_bytes(2 * n));
        if (!lit) return nullptr;
    }
    if (*nsyms == 0) {
        uint64_t counts[512];
        rle_count(in, n, counts);
        *nsyms = rle_choose(counts, syms);
    }
    uint8_t is_run[256] = {};
    for (int i = 0; i < *nsyms && i < 256; i++) is_run[syms[i]] = 1;

    uint64_t l = 0, u = 0, i = 0;
#ifdef TESSALOOM_X86_64
    // Windows of run masks (x86/rle_scan.h) up to the last 128 bytes; the
    // loop below takes the rest, and every input of other run symbols.
    i = x86::encode_masks64(in, i, n, syms, *nsyms, lit, l, runs, u);
#endif
    while (i < n) {
        i = encode_fast(in, i, n, syms, *nsyms, lit, l, runs, u);
        if (i >= n) break;
        // The general step, for one literal and its run.
        const uint8_t c = in[i];
        lit[l++] = c;
        if (!is_run[c]) {
            i++;
            continue;
        }
        const uint64_t limit = n - i < kMaxRun ? n : i + kMaxRun;
        uint64_t j = i + 1;
        while (j < limit && in[j] == c) j++;
        u += uint64_t(varint_put_u32(runs + u, nullptr, uint32_t(j - i - 1)));
        i = j;
    }
    *runs_len = u;
    *lit_len = l;
    return lit;
}

uint8_t *rle_decode(const uint8_t *lit, uint64_t lit_len, const uint8_t *runs,
                    uint64_t runs_len, const uint8_t *syms, int nsyms, uint8_t *out,
                    uint64_t *out_size) {
    uint8_t is_run[256] = {};
    for (int i = 0; i < nsyms && i < 256; i++) is_run[syms[i]] = 1;
    const uint8_t *rp = runs, *const rend = runs + runs_len;
    const uint64_t cap = *out_size;
    uint64_t o = 0, i = 0;
    for (;;) {
        i = decode_fast(lit, i, lit_len, rp, rend, out, o, cap, is_run);
        if (i >= lit_len) break;
        // The general step, for one literal.
        if (o >= cap) return nullptr;
        const uint8_t c = lit[i++];
        uint32_t r = 0;
        // An exhausted run stream reads as 0 without moving: the literal
        // then stands for one byte.
        if (is_run[c]) rp += varint_get_u32(rp, rend, &r);
        if (r == 0) {
            out[o++] = c;
            continue;
        }
        if (o + r >= cap) return nullptr;  // needs r + 1 bytes
        std::memset(out + o, c, uint64_t(r) + 1);
        o += uint64_t(r) + 1;
    }
    *out_size = o;
    return out;
}

uint64_t rle_runs_bound(const uint8_t *runs, uint64_t runs_len) {
    const uint8_t *rp = runs, *const rend = runs + runs_len;
    uint64_t total = 0;
    while (rp < rend) {
        uint32_t r = 0;
        rp += varint_get_u32(rp, rend, &r);
        total += r;
    }
    return total;
}

uint64_t rle_decoded_length(const uint8_t *lit, uint64_t lit_len, const uint8_t *runs,
                            uint64_t runs_len, const uint8_t *syms, int nsyms) {
    uint8_t is_run[256] = {};
    for (int i = 0; i < nsyms && i < 256; i++) is_run[syms[i]] = 1;
    const uint8_t *rp = runs, *const rend = runs + runs_len;
    uint64_t total = lit_len;
    for (uint64_t i = 0; i < lit_len && rp < rend; i++) {
        if (!is_run[lit[i]]) continue;
        uint32_t r = 0;
        rp += varint_get_u32(rp, rend, &r);
        total += r;
    }
    return total;
}

}  // namespace tessaloom
