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

    free(in);
    return ok ? 0 : 1;
}
