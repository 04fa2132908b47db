// Allocation of the base model's tables (bases_model.h).
#include "fastq/bases_model.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"

namespace tessaloom::fastq {

bool model_init(BasesModel *m, const uint8_t order[BASES_TABLES], uint64_t nsym) {
    const uint64_t bytes = model_bytes(order, nsym);
    if (!fits_size_t(bytes)) return false;
    m->memory = std::calloc(size_t(bytes), 1);
    if (!m->memory) return false;
    uint16_t *cells = static_cast<uint16_t *>(m->memory);
    for (int t = 0; t < BASES_TABLES; t++) {
        ContextTable *tab = &m->table[t];
        const uint32_t bits = table_bits(order[t], nsym);
        tab->cells = cells;
        tab->order = order[t];
        tab->group_bits = bits - 2;
        tab->prefix_mask = (uint64_t(1) << (2 * (order[t] - 1))) - 1;
        tab->hashed = uint32_t(2 * (order[t] - 1)) > tab->group_bits;
        cells += size_t(4) << bits;
    }
    for (int s = 0; s < MIX_SETS; s++) {
        for (int i = 0; i < BASES_TABLES; i++) m->weight[s][i] = MIX_WEIGHT_START;
        m->weight[s][BASES_TABLES] = 0;
    }
    m->hist = 0;
    return true;
}

void model_free(BasesModel *m) {
    std::free(m->memory);
    m->memory = nullptr;
}

}  // namespace tessaloom::fastq
