// Allocation of the base model's tables (bases_model.h).
#include "fastq/bases_model.h"

#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "common/table_memory.h"

namespace tessaloom::fastq {

bool model_init(BasesModel *m, const ModelShape &shape, uint64_t nsym) {
    const uint64_t bytes = model_bytes(shape, nsym);
    if (!fits_size_t(bytes)) return false;
    m->memory = table_alloc(bytes);
    if (!m->memory) return false;
    uint16_t *cells = static_cast<uint16_t *>(m->memory);
    for (int t = 0; t < BASES_TABLES; t++) {
        ContextTable *tab = &m->table[t];
        const uint32_t bits = table_bits(shape.order[t], shape.max_bits, nsym);
        const uint32_t order = shape.order[t];
        tab->cells = cells;
        tab->order = order;
        tab->group_bits = bits - 4;
        tab->prefix_mask = (uint64_t(1) << (2 * (order - 2))) - 1;
        tab->hashed = uint32_t(2 * (order - 2)) > tab->group_bits;
        cells += size_t(4) << bits;
    }
    for (int s = 0; s < MIX_SETS; s++) {
        for (int i = 0; i < BASES_TABLES; i++) m->weight[s][i] = MIX_WEIGHT_START;
        m->weight[s][BASES_TABLES] = 0;
    }
    m->hist = 0;
    m->step = 0;
    // The first two bases' contexts have no older bases: group of 0.
    for (int t = 0; t < BASES_TABLES; t++) m->ahead[t][0] = m->ahead[t][1] = table_group(&m->table[t], 0);
    return true;
}

void model_free(BasesModel *m) {
    table_free(m->memory);
    m->memory = nullptr;
}

}  // namespace tessaloom::fastq
