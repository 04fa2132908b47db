// Rows of the order-0 entropy coders that users would pick instead of ours:
// zstd's Huff0 (4 streams and 1 stream), zstd's FSE and zlib's Huffman-only
// deflate, through the whole-block wrappers of the peers folder (found by
// CMake as TESSALOOM_PEERS_DIR).  Without that folder this file registers
// nothing and the benchmark runs without these rows.
#ifdef TESSALOOM_HAVE_PEERS
#include "codec_entry.h"
#include "entropy_peers.h"

namespace compare {
namespace {

using PeerEncode = size_t (*)(const uint8_t *, size_t, uint8_t *, size_t);
using PeerDecode = size_t (*)(const uint8_t *, size_t, uint8_t *, size_t);

CodecEntry peer_row(const char *name, PeerEncode enc, PeerDecode dec) {
    return CodecEntry{
        name,
        "peers",
        [](size_t n) { return peer_bound(n); },
        [enc](const uint8_t *in, size_t n, uint8_t *out, size_t cap) { return enc(in, n, out, cap); },
        [dec](const uint8_t *in, size_t in_size, uint8_t *out, size_t n) {
            return dec(in, in_size, out, n) == n;
        },
    };
}

Register rows[] = {
    Register(peer_row("huff0 4x", peer_huf4x_encode, peer_huf4x_decode)),
    Register(peer_row("huff0 1x", peer_huf1x_encode, peer_huf1x_decode)),
    Register(peer_row("fse", peer_fse_encode, peer_fse_decode)),
    Register(peer_row("zlib huffman (peer)", peer_zlib_huff_encode, peer_zlib_huff_decode)),
};

}  // namespace
}  // namespace compare
#endif
