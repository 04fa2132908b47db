// The public C calls of the FASTQ block transform (tessaloom/fastq.h).
#include <tessaloom/fastq.h>

#include "fastq/block.h"

extern "C" TESSALOOM_API size_t fastq_compress_bound(uint32_t size) {
    return tessaloom::fastq::fastq_block_bound(size);
}

extern "C" TESSALOOM_API uint8_t *fastq_compress_into(const uint8_t *in, uint32_t in_size, uint8_t *out,
                                                      size_t *out_size, int level) {
    if (!in || !out || !out_size) return nullptr;
    level = level < 1 ? 1 : level > 9 ? 9 : level;
    const size_t k = tessaloom::fastq::encode_fastq_block(in, in_size, level, out, *out_size);
    if (k == 0) return nullptr;
    *out_size = k;
    return out;
}

extern "C" TESSALOOM_API uint8_t *fastq_uncompress_into(const uint8_t *in, size_t in_size, uint8_t *out,
                                                        uint32_t raw_size) {
    if (!in || !out) return nullptr;
    return tessaloom::fastq::decode_fastq_block(in, in_size, out, raw_size) ? out : nullptr;
}

extern "C" TESSALOOM_API size_t fastq_whole_records(const uint8_t *buf, size_t size, int at_end) {
    if (!buf) return 0;
    return tessaloom::fastq::fastq_whole_records(buf, size, at_end != 0);
}
