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
// than two bytes, which is where a literal plus a varint saves space.
#include "transforms/rle.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "common/varint.h"

namespace tessaloom {
namespace {

constexpr uint64_t kMaxRun = uint64_t(1) << 32;  // largest run one varint can describe

void choose_symbols(const uint8_t *in, uint64_t n, uint8_t *syms, int *nsyms) {
    // Four interleaved score tables keep consecutive updates of the same
    // value from waiting on each other; the sums equal one plain table.
    int64_t score[4][256] = {};
    if (n) score[0][in[0]]--;
    uint64_t i = 1;
    for (; i + 4 <= n; i += 4) {
        score[0][in[i + 0]] += in[i + 0] == in[i - 1] ? 1 : -1;
        score[1][in[i + 1]] += in[i + 1] == in[i + 0] ? 1 : -1;
        score[2][in[i + 2]] += in[i + 2] == in[i + 1] ? 1 : -1;
        score[3][in[i + 3]] += in[i + 3] == in[i + 2] ? 1 : -1;
    }
    for (; i < n; i++) score[0][in[i]] += in[i] == in[i - 1] ? 1 : -1;
    int k = 0;
    for (int v = 0; v < 256; v++)
        if (score[0][v] + score[1][v] + score[2][v] + score[3][v] > 0) syms[k++] = uint8_t(v);
    *nsyms = k;
}

}  // namespace

uint8_t *rle_encode(const uint8_t *in, uint64_t n, uint8_t *runs, uint64_t *runs_len,
                    uint8_t *syms, int *nsyms, uint8_t *lit, uint64_t *lit_len) {
    if (!lit) {
        lit = static_cast<uint8_t *>(alloc_bytes(2 * n));
        if (!lit) return nullptr;
    }
    if (*nsyms == 0) choose_symbols(in, n, syms, nsyms);
    bool is_run[256] = {};
    for (int i = 0; i < *nsyms && i < 256; i++) is_run[syms[i]] = true;

    uint64_t l = 0, u = 0, i = 0;
    while (i < n) {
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
    bool is_run[256] = {};
    for (int i = 0; i < nsyms && i < 256; i++) is_run[syms[i]] = true;
    const uint8_t *rp = runs, *const rend = runs + runs_len;
    const uint64_t cap = *out_size;
    uint64_t o = 0;
    for (uint64_t i = 0; i < lit_len; i++) {
        if (o >= cap) return nullptr;
        const uint8_t c = lit[i];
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

}  // namespace tessaloom
