// Frame of the vector 32-way decoders (see dec_frame.h).
#include "rans16/x86/dec_frame.h"

#include <cstdlib>
#include <cstring>

#include "rans16/bytes.h"
#include "rans16/freq.h"
#include "rans16/symbol_coder.h"
#include "rans16/dec_tables.h"
#include "rans16/rans_step.h"

namespace tessaloom {
constexpr uint32_t kStateBytes = 128;

uint8_t *dec_frame_o0_begin(DecFrameO0 &f, const uint8_t *in, uint32_t in_size, uint8_t *out,
                            uint32_t out_size) {
    if (out_size > RANS16_OUT_MAX || in_size < 16) return nullptr;
    O0Freqs model;
    const size_t table = freq_read_o0(in, in + in_size, &model);
    if (!table || in_size - table < kStateBytes || !rans_dec_read_states(in + table, f.state)) return nullptr;
    bool allocated;
    if (!(out = rans_dec_open(out, out_size, &allocated))) return nullptr;
    f.out = out;
    f.words = in + table + kStateBytes;
    f.end = in + in_size;
    f.single = -1;
    for (int s = 0; s < 256; s++)
        if (model.freq[s] == RANS16_O0_TOTAL) f.single = s;
    o0_build_packed(model, f.slots);
    return out;
}

}  // namespace tessaloom
