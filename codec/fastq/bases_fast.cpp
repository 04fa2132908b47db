// The fast model's table and its encoding loop (bases_fast.h).
#include "fastq/bases_fast.h"

#include <cstdlib>

#include "common/alloc.h"
#include "common/table_memory.h"

namespace tessaloom::fastq {

bool fast_init(FastModel *m, const FastShape &shape, uint64_t nsym) {
    const uint64_t bytes = fast_bytes(shape, nsym);
    if (!fits_size_t(bytes)) return false;
    m->memory = table_alloc(bytes);
    if (!m->memory) return false;
    m->slots = static_cast<uint32_t *>(m->memory);
    m->order = shape.order;
    m->group_bits = fast_table_bits(shape, nsym) - 4;
    m->prefix_mask = (uint64_t(1) << (2 * (shape.order - 2))) - 1;
    m->hashed = uint32_t(2 * (shape.order - 2)) > m->group_bits;
    m->learn = shape.flags & FAST_LEARN_REVERSE;
    return true;
}

void fast_free(FastModel *m) {
    table_free(m->memory);
    m->memory = nullptr;
}

size_t fast_encode(const uint8_t *bases, const uint32_t *lengths, size_t count, uint64_t nsym,
                   const FastShape &shape, uint8_t *out, size_t cap) {
    FastModel m;
    if (!fast_init(&m, shape, nsym)) return 0;
    FastHistory h = fast_history(&m);
    RangeEncoder enc;
    rc_enc_start(&enc, out, out + cap);
    size_t pos = 0;
    for (size_t r = 0; r < count && !enc.overflow; r++) {
        const uint8_t *read = bases + pos;
        for (uint32_t i = 0; i < lengths[r]; i++) {
            const uint32_t c = base_code(read[i]);
            if (c <= 3) fast_encode_base(&m, &h, &enc, c);
        }
        if (m.learn) fast_learn_reverse(&m, read, lengths[r]);
        pos += lengths[r];
    }
    const size_t n = rc_enc_finish(&enc);
    fast_free(&m);
    return enc.overflow ? 0 : n;
}

}  // namespace tessaloom::fastq
