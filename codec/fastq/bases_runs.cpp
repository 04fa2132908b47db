// The run lists of the base stream (bases_runs.h).
#include "fastq/bases_runs.h"

#include "common/varint.h"
#include "fastq/bases_format.h"

namespace tessaloom::fastq {

namespace {

// The two kinds of run, told apart by the byte that continues them: a case
// run continues while the bytes are lower-case bases, an exception run while
// they repeat its byte.
bool starts_case_run(uint8_t b) { return is_lower_base(b); }
bool starts_exception(uint8_t b) { return base_code(b) > 3; }

// Per byte: bit 0 set for a lower-case base, bit 1 for an exception, so
// that the scan for either kind skips eight bytes of neither at a time.
constexpr uint8_t KIND_CASE = 1, KIND_EXCEPTION = 2;
struct KindTable {
    uint8_t kind[256];
};
constexpr KindTable make_kinds() {
    KindTable t{};
    for (int b = 0; b < 256; b++) {
        const uint8_t u = uint8_t(b);
        t.kind[b] = uint8_t((u == 'a' || u == 'c' || u == 'g' || u == 't') ? KIND_CASE : 0);
        if (BASE_CODES.code[b] > 3) t.kind[b] = KIND_EXCEPTION;
    }
    return t;
}
constexpr KindTable KINDS = make_kinds();

// The first index from i on whose byte is of the kind (size if none).
size_t skip_to(const uint8_t *bases, size_t size, size_t i, uint8_t kind) {
    const uint8_t *k = KINDS.kind;
    while (size - i >= 8) {
        const uint8_t *b = bases + i;
        const uint8_t any = uint8_t(k[b[0]] | k[b[1]] | k[b[2]] | k[b[3]] | k[b[4]] | k[b[5]] | k[b[6]] | k[b[7]]);
        if (any & kind) break;
        i += 8;
    }
    while (i < size && !(k[bases[i]] & kind)) i++;
    return i;
}

// Calls emit(start, length, byte) for every run of the kind, in order.
template <class Emit>
void for_each_run(const uint8_t *bases, size_t size, bool exceptions, Emit &&emit) {
    const uint8_t kind = exceptions ? KIND_EXCEPTION : KIND_CASE;
    size_t i = skip_to(bases, size, 0, kind);
    while (i < size) {
        const uint8_t b = bases[i];
        size_t j = i + 1;
        if (exceptions) {
            while (j < size && bases[j] == b) j++;
        } else {
            while (j < size && starts_case_run(bases[j])) j++;
        }
        emit(uint64_t(i), uint64_t(j - i), b);
        i = skip_to(bases, size, j, kind);
    }
}

// Reads a varint that ends before `end`; false when it is cut.
bool get_varint(const uint8_t **p, const uint8_t *end, uint32_t *v) {
    const int n = varint_get_u32(*p, end, v);
    if (n == 0 || ((*p)[n - 1] & 0x80)) return false;
    *p += n;
    return true;
}

}  // namespace

RunsSize runs_measure(const uint8_t *bases, size_t size) {
    RunsSize r{0, size};
    for (int kind = 0; kind < 2; kind++) {
        const bool exceptions = kind == 1;
        uint64_t count = 0, last = 0;
        for_each_run(bases, size, exceptions, [&](uint64_t start, uint64_t len, uint8_t) {
            count++;
            r.bytes += uint64_t(varint_size_u32(uint32_t(start - last)) + varint_size_u32(uint32_t(len - 1)));
            if (exceptions) {
                r.bytes += 1;
                r.nsym -= len;
            }
            last = start + len;
        });
        r.bytes += uint64_t(varint_size_u32(uint32_t(count)));
    }
    return r;
}

void runs_write(const uint8_t *bases, size_t size, uint8_t *out) {
    for (int kind = 0; kind < 2; kind++) {
        const bool exceptions = kind == 1;
        uint64_t count = 0;
        for_each_run(bases, size, exceptions, [&](uint64_t, uint64_t, uint8_t) { count++; });
        out += varint_put_u32(out, nullptr, uint32_t(count));
        uint64_t last = 0;
        for_each_run(bases, size, exceptions, [&](uint64_t start, uint64_t len, uint8_t b) {
            out += varint_put_u32(out, nullptr, uint32_t(start - last));
            out += varint_put_u32(out, nullptr, uint32_t(len - 1));
            if (exceptions) *out++ = b;
            last = start + len;
        });
    }
}

const uint8_t *runs_check(const uint8_t *p, const uint8_t *end, uint64_t size, bool exceptions,
                          uint64_t *covered) {
    uint32_t count;
    if (!get_varint(&p, end, &count) || count > size) return nullptr;
    uint64_t last = 0;
    int prev_byte = -1;
    *covered = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t gap, len1;
        if (!get_varint(&p, end, &gap) || !get_varint(&p, end, &len1)) return nullptr;
        int b = -1;
        if (exceptions) {
            if (p == end) return nullptr;
            b = *p++;
            if (!starts_exception(uint8_t(b))) return nullptr;
        }
        // Adjacent runs (gap 0) are one maximal run, unless two exception
        // runs of different bytes meet.
        if (i > 0 && gap == 0 && (!exceptions || b == prev_byte)) return nullptr;
        const uint64_t start = last + gap;
        const uint64_t stop = start + uint64_t(len1) + 1;
        if (stop > size) return nullptr;
        *covered += stop - start;
        last = stop;
        prev_byte = b;
    }
    return p;
}

void runs_start(RunReader *r, const uint8_t *p, const uint8_t *end, bool exceptions) {
    uint32_t count = 0;
    get_varint(&p, end, &count);
    r->p = p;
    r->end = end;
    r->left = count;
    r->exceptions = exceptions;
    r->start = r->stop = 0;
    r->byte = 0;
    runs_next(r);
}

void runs_next(RunReader *r) {
    if (r->left == 0) {
        r->start = r->stop = UINT64_MAX;
        return;
    }
    r->left--;
    uint32_t gap = 0, len1 = 0;
    get_varint(&r->p, r->end, &gap);
    get_varint(&r->p, r->end, &len1);
    if (r->exceptions) r->byte = *r->p++;
    r->start = r->stop + gap;
    r->stop = r->start + uint64_t(len1) + 1;
}

}  // namespace tessaloom::fastq
