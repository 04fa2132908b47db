// The reference rows every figure is compared with: memcpy of the same
// blocks (the ceiling of any codec's speed) and zlib's Huffman-only deflate
// with inflate (the classic order-0 entropy coder).
#include <cstring>

#include "codec_entry.h"

#ifdef TESSALOOM_HAVE_ZLIB
#include <zlib.h>
#endif

namespace compare {
namespace {

Register memcpy_row({
    "memcpy",
    "baseline",
    [](size_t n) { return n; },
    [](const uint8_t *in, size_t n, uint8_t *out, size_t) {
        std::memcpy(out, in, n);
        return n;
    },
    [](const uint8_t *in, size_t in_size, uint8_t *out, size_t n) {
        if (in_size != n) return false;
        std::memcpy(out, in, n);
        return true;
    },
});

#ifdef TESSALOOM_HAVE_ZLIB
// Raw deflate (no zlib header, no Adler-32 checksum), so that the figures are
// those of the Huffman coder itself.  One stream per direction, reset for
// each block, so no block pays for setting up the coder's tables.
struct ZlibStreams {
    z_stream deflater{}, inflater{};
    bool ok = false;
    ZlibStreams() {
        ok = deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY) ==
                 Z_OK &&
             inflateInit2(&inflater, -15) == Z_OK;
    }
    ~ZlibStreams() {
        deflateEnd(&deflater);
        inflateEnd(&inflater);
    }
};

ZlibStreams &zlib_streams() {
    static ZlibStreams s;
    return s;
}

Register zlib_row({
    "zlib huffman",
    "zlib",
    [](size_t n) { return size_t(deflateBound(&zlib_streams().deflater, uLong(n))); },
    [](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        z_stream &s = zlib_streams().deflater;
        if (deflateReset(&s) != Z_OK) return 0;
        s.next_in = const_cast<Bytef *>(in);
        s.avail_in = uInt(n);
        s.next_out = out;
        s.avail_out = uInt(cap);
        if (deflate(&s, Z_FINISH) != Z_STREAM_END) return 0;
        return size_t(s.total_out);
    },
    [](const uint8_t *in, size_t in_size, uint8_t *out, size_t n) {
        z_stream &s = zlib_streams().inflater;
        if (inflateReset(&s) != Z_OK) return false;
        s.next_in = const_cast<Bytef *>(in);
        s.avail_in = uInt(in_size);
        s.next_out = out;
        s.avail_out = uInt(n);
        return inflate(&s, Z_FINISH) == Z_STREAM_END && s.total_out == n;
    },
    [] { return zlib_streams().ok; },
});
#endif

}  // namespace
}  // namespace compare
