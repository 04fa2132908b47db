// The vector entry points of rans16/kernels.h on targets without
// x86 kernels (built instead of codec/rans16/x86/).  Every 32-way variant
// reads and writes the same blocks as the scalar 32-way kernel of its order,
// so here each one is that kernel: the library links and behaves the
// same on every target.  The selection never picks them (the processor query
// reports no vector feature here); a caller naming them directly gets the
// scalar kernel's result.
#include "common/arch.h"
#include "rans16/kernels.h"

#ifndef TESSALOOM_X86

uint8_t *rans16_enc_o0_avx2(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return rans16_enc_o0_x32(in, n, out, out_size);
}
uint8_t *rans16_enc_o1_avx2(const uint8_t *in, uint32_t n, uint8_t *out, uint32_t *out_size) {
    return rans16_enc_o1_x32(in, n, out, out_size);
}
uint8_t *rans16_dec_o0_avx2(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return rans16_dec_o0_x32(in, in_size, out, out_size);
}
uint8_t *rans16_dec_o1_avx2(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return rans16_dec_o1_x32(in, in_size, out, out_size);
}
uint8_t *rans16_dec_o0_sse4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return rans16_dec_o0_x32(in, in_size, out, out_size);
}
uint8_t *rans16_dec_o1_sse4(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size) {
    return rans16_dec_o1_x32(in, in_size, out, out_size);
}

#endif
