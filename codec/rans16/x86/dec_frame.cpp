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

bool dec_o1_tail(DecFrameO1 &f, uint32_t ctx[32], const uint8_t *ptr, uint32_t w, uint32_t i0,
                 uint32_t out_size) {
    const uint32_t shift = f.shift, mask = (1u << shift) - 1;
    // Renormalising each lane right after its own update takes the words in
    // the same order as updating all 32 lanes first: lane order either way.
    auto lane = [&](uint32_t k, size_t pos) {
        uint32_t x = f.state[k];
        const uint32_t e = f.table[(size_t(ctx[k]) << shift) + (x & mask)];
        f.out[pos] = uint8_t(e);
        ctx[k] = e & 0xFF;
        x = rans_dec_advance(x, o1_entry_freq(e, shift), (e >> 8) & mask, shift);
        const bool ok = rans_dec_renorm_checked(x, ptr, f.end);
        f.state[k] = x;
        return ok;
    };
    for (uint32_t i = i0; i < w; i++)
        for (uint32_t k = 0; k < 32; k++)
            if (!lane(k, size_t(k) * w + i)) return false;
    for (uint32_t pos = 32 * w; pos < out_size; pos++)
        if (!lane(31, pos)) return false;
    return true;
}

}  // namespace tessaloom

#endif  // TESSALOOM_X86
