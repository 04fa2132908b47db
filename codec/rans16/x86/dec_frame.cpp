// Frame of the vector 32-way decoders (see dec_frame.h).
#include "rans16/x86/target.h"  // TESSALOOM_X86: this file is x86 code only
#ifdef TESSALOOM_X86
#include "rans16/x86/dec_frame.h"

#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/symbol_coder.h"
#include "rans16/dec_tables.h"
#include "rans16/freq.h"
#include "rans16/freq_o1.h"
#include "rans16/rans_step.h"

namespace tessaloom {
constexpr uint32_t kStateBytes = 128;

uint8_t *dec_frame_o0_begin(DecFrameO0 &f, const uint8_t *in, uint32_t in_size, uint8_t *out,
                            uint32_t out_size) {
    if (out_size > RANS16_OUT_MAX || in_size < 16) return nullptr;
    O0Freqs model;
    const size_t table = freq_read_o0(in, in + in_size, &model);
    if (!table || in_size - table < kStateBytes || !rans_dec_read_states(in + table, f.state)) return nullptr;
    f.single = -1;
    for (int s = 0; s < 256; s++)
        if (model.freq[s] == RANS16_O0_TOTAL) f.single = s;
    if (f.single >= 0 && !rans_dec_states_home(f.state)) return nullptr;
    if (!(out = rans_dec_open(out, out_size, &f.allocated))) return nullptr;
    f.out = out;
    f.words = in + table + kStateBytes;
    f.end = in + in_size;
    o0_build_packed(model, f.slots);
    return out;
}

namespace {

// Loads the packed rows of precision Shift; the block's header nibble has
// already chosen it.
template <uint32_t Shift, uint32_t FreqShift>
bool load_o1(DecFrameO1 &f, const uint8_t *in, uint32_t in_size, size_t *data) {
    using Layout = O1PackedRows<Shift, FreqShift>;
    Layout *t = o1_load<Layout>(in, in_size, data);
    if (!t) return false;
    f.layout = t;
    f.table = &t->entry[0][0];
    f.shift = Shift;
    return true;
}

}  // namespace

uint8_t *dec_frame_o1_begin(DecFrameO1 &f, const uint8_t *in, uint32_t in_size, uint8_t *out,
                            uint32_t out_size) {
    if (out_size > RANS16_OUT_MAX || in_size < kStateBytes) return nullptr;
    size_t data = 0;
    const uint32_t nibble = in[0] >> 4;
    const bool loaded = nibble == 12   ? load_o1<12, 20>(f, in, in_size, &data)
                        : nibble == 10 ? load_o1<10, 18>(f, in, in_size, &data)
                                       : false;
    if (!loaded) return nullptr;
    if (in_size - data < kStateBytes || !rans_dec_read_states(in + data, f.state) ||
        !(out = rans_dec_open(out, out_size, &f.allocated))) {
        std::free(f.layout);
        return nullptr;
    }
    f.out = out;
    f.words = in + data + kStateBytes;
    f.end = in + in_size;
    return out;
}

uint8_t *dec_frame_o1_end(DecFrameO1 &f, bool ok) {
    std::free(f.layout);
    return ok ? f.out : rans_dec_fail(f.out, f.allocated);
}

namespace {

// Frequency of a packed order-1 entry: the bits above the offset (from bit
// 20 at 12-bit precision, 18 at 10), where 0 at 12 bits stands for 4096.  At
// 10 bits 0 is 0 (an entry of a context without slots), as in the vector
// loops and the scalar decoders.
inline uint32_t o1_entry_freq(uint32_t e, uint32_t shift) {
    if (shift != 12) return e >> 18;
    const uint32_t f = e >> 20;
    return f ? f : 4096;
}

}  // namespace

bool dec_o1_tail(DecFrameO1 &f, uint32_t ctx[32], const uint8_t *ptr, const uint8_t *words_end, uint32_t w,
                 uint32_t out_size) {
    const uint32_t shift = f.shift, mask = (1u << shift) - 1;
    uint32_t x = f.state[31], c = ctx[31];
    bool ok = true;
    for (uint32_t pos = 32 * w; ok && pos < out_size; pos++) {
        const uint32_t e = f.table[(size_t(c) << shift) + (x & mask)];
        f.out[pos] = uint8_t(e);
        c = e & 0xFF;
        x = rans_dec_advance(x, o1_entry_freq(e, shift), (e >> 8) & mask, shift);
        ok = rans_dec_renorm_checked(x, ptr, words_end);
    }
    f.state[31] = x;
    ctx[31] = c;
    return ok;
}

// The chain is followed for at most 257 contexts, enough to meet every
// context or come back to one already met.  Every segment holds the same
// w bytes (segment 0 is written from the chain, the others copied from it)
// and lane 31 runs on along the chain for the trailing bytes.  A chain that
// comes back to where it was repeats: a fixed point fills the rest at once,
// a longer cycle by doubling copies.
int dec_o1_single_chain(DecFrameO1 &f, uint32_t out_size) {
    const uint32_t shift = f.shift, full = 1u << shift;
    uint8_t seen[256] = {};
    for (uint32_t c = 0, k = 0; k < 257; k++) {
        if (seen[c]) break;
        seen[c] = 1;
        const uint32_t e = f.table[size_t(c) << shift];
        if (o1_entry_freq(e, shift) != full) return 0;
        c = e & 0xFF;
    }
    if (!rans_dec_states_home(f.state)) return -1;
    const uint32_t w = out_size / 32;
    uint8_t *const seg = f.out + size_t(31) * w;  // lane 31: w + out_size mod 32 bytes
    const size_t len = out_size - size_t(31) * w;
    // seg[p] is the symbol in context seg[p - 1] (context 0 before seg[0]);
    // with a period q found, seg[p] = seg[p - q] from there on.
    size_t p = 0;
    uint32_t c = 0;
    int first[256];
    for (int &v : first) v = -1;
    for (; p < len; p++) {
        if (first[c] >= 0) break;
        first[c] = int(p);
        c = f.table[size_t(c) << shift] & 0xFF;
        seg[p] = uint8_t(c);
    }
    if (p < len) {
        const size_t q = p - size_t(first[c]);  // seg[first[c] ..] repeats with period q
        if (q == 1) {
            std::memset(seg + p, seg[p - 1], len - p);
        } else {
            for (size_t run = q; p < len; run *= 2) {
                const size_t chunk = run < len - p ? run : len - p;
                std::memcpy(seg + p, seg + p - run, chunk);  // the period divides run
                p += chunk;
            }
        }
    }
    for (uint32_t k = 0; k < 31; k++) std::memcpy(f.out + size_t(k) * w, seg, w);
    return 1;
}

}  // namespace tessaloom

#endif  // TESSALOOM_X86
