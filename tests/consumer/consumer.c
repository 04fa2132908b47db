/* Compresses and decompresses a buffer with each codec through the C API. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tessaloom/tessaloom.h>

static int check(const char *what, const unsigned char *in, uint32_t n, unsigned char *enc,
                 uint32_t enc_size, unsigned char *dec, uint32_t dec_size) {
    int ok = enc && dec && dec_size == n && memcmp(in, dec, n) == 0;
    printf("%-8s %u -> %u bytes: %s\n", what, (unsigned)n, (unsigned)enc_size, ok ? "ok" : "FAILED");
    free(enc);
    free(dec);
    return ok;
}

/* The frame on two worker threads: what links the thread library. */
static int frame_round_trip(const unsigned char *in, size_t n) {
    size_t cap = tessaloom_frame_bound(n), got = 0, size = n;
    unsigned char *framed = malloc(cap), *back = malloc(n);
    tessaloom_cstream *cs = tessaloom_cstream_create(0, TESSALOOM_FRAME_MIN_BLOCK_SIZE, 2);
    tessaloom_inbuf src = {in, n, 0};
    tessaloom_outbuf dst = {framed, cap, 0};
    int ok = framed && back && cs && tessaloom_cstream_compress(cs, &dst, &src, TESSALOOM_END) == 0;
    if (ok) {
        got = dst.pos;
        ok = tessaloom_frame_decompress(back, &size, framed, got) == 0 && size == n && memcmp(in, back, n) == 0;
    }
    printf("%-8s %u -> %u bytes: %s\n", "frame", (unsigned)n, (unsigned)got, ok ? "ok" : "FAILED");
    tessaloom_cstream_free(cs);
    free(framed);
    free(back);
    return ok;
}

int main(void) {
    enum { N = 100000 };
    unsigned char *in = malloc(N);
    uint32_t i, enc_size = 0, dec_size = 0;
    unsigned char *enc, *dec;
    int ok = 1;
    if (!in) return 1;
    for (i = 0; i < N; i++) in[i] = (unsigned char)("ACGT"[(i * 7 + i / 13) % 4]);
    printf("%s\n", codec_version());

    enc = rans16_compress(in, N, &enc_size, FLAG_WIDE32 | FLAG_PACK | 1);
    dec = enc ? rans16_uncompress(enc, enc_size, &dec_size) : NULL;
    ok &= check("rans16", in, N, enc, enc_size, dec, dec_size);

    enc = range_compress(in, N, &enc_size, 1);
    dec = enc ? range_uncompress(enc, enc_size, &dec_size) : NULL;
    ok &= check("range", in, N, enc, enc_size, dec, dec_size);

    enc = rans8_compress(in, N, &enc_size, 1);
    dec = enc ? rans8_uncompress(enc, enc_size, &dec_size) : NULL;
    ok &= check("rans8", in, N, enc, enc_size, dec, dec_size);

    ok &= frame_round_trip(in, N);

    free(in);
    return ok ? 0 : 1;
}
