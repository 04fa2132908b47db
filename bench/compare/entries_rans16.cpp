// The 4x16 rANS rows: every kernel family for both orders, called directly
// on each block (the caller keeps the block's length, as the container
// does), and the container with the flags of its typical uses.
//
// There is no SSE4.1 encoder: the SSE4.1 rows encode with the scalar 32-way
// kernel, whose blocks every 32-way decoder reads.
#include "harness/isa.h"
#include "codec_entry.h"
#include "rans16/kernels.h"
#include "tessaloom/rans16.h"

namespace compare {
namespace {

using Encoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t *);
using Decoder = uint8_t *(*)(const uint8_t *, uint32_t, uint8_t *, uint32_t);

using harness::cpu_has;
using harness::Isa;

CodecEntry kernel_row(const char *name, int order, Encoder enc, Decoder dec, Isa isa) {
    return CodecEntry{
        name,
        "rans16 kernels",
        // The kernels' working capacity: the container's bound for the
        // order, less the container's own 20 bytes.
        [order](size_t n) { return size_t(rans16_compress_bound(uint32_t(n), order)) - 20; },
        [enc](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
            uint32_t size = uint32_t(cap);
            return enc(in, uint32_t(n), out, &size) ? size : 0;
        },
        [dec](const uint8_t *in, size_t in_size, uint8_t *out, size_t n) {
            return dec(in, uint32_t(in_size), out, uint32_t(n)) != nullptr;
        },
        [isa] { return cpu_has(isa); },
    };
}

CodecEntry container_row(const char *name, int flags) {
    return CodecEntry{
        name,
        "rans16 container",
        [flags](size_t n) { return size_t(rans16_compress_bound(uint32_t(n), flags)); },
        [flags](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
            uint32_t size = uint32_t(cap);
            return rans16_compress_into(in, uint32_t(n), out, &size, flags) ? size : 0;
        },
        [](const uint8_t *in, size_t in_size, uint8_t *out, size_t n) {
            uint32_t size = uint32_t(n);
            return rans16_uncompress_into(in, uint32_t(in_size), out, &size) && size == n;
        },
    };
}

Register rows[] = {
    Register(kernel_row("rans16 o0 x4", 0, rans16_enc_o0_x4, rans16_dec_o0_x4, Isa::scalar)),
    Register(kernel_row("rans16 o1 x4", 1, rans16_enc_o1_x4, rans16_dec_o1_x4, Isa::scalar)),
    Register(kernel_row("rans16 o0 x32", 0, rans16_enc_o0_x32, rans16_dec_o0_x32, Isa::scalar)),
    Register(kernel_row("rans16 o1 x32", 1, rans16_enc_o1_x32, rans16_dec_o1_x32, Isa::scalar)),
    Register(kernel_row("rans16 o0 sse4", 0, rans16_enc_o0_x32, rans16_dec_o0_sse4, Isa::sse4)),
    Register(kernel_row("rans16 o1 sse4", 1, rans16_enc_o1_x32, rans16_dec_o1_sse4, Isa::sse4)),
    Register(kernel_row("rans16 o0 avx2", 0, rans16_enc_o0_avx2, rans16_dec_o0_avx2, Isa::avx2)),
    Register(kernel_row("rans16 o1 avx2", 1, rans16_enc_o1_avx2, rans16_dec_o1_avx2, Isa::avx2)),
    // The container with the plain kernel flags: what a caller of the
    // library gets, the stored form for data that does not compress
    // included, as the peers' rows have it.
    Register(container_row("rans16 0x00", 0x00)),
    Register(container_row("rans16 0x01", 0x01)),
    Register(container_row("rans16 0x04", 0x04)),
    Register(container_row("rans16 0x05", 0x05)),
    Register(container_row("rans16 0xC1", 0xC1)),
    Register(container_row("rans16 0xC5", 0xC5)),
};

}  // namespace
}  // namespace compare
