// Records are read line by line.  A line ends at its LF; a CR right before
// the LF belongs to the line end, not to the line.  So a record whose lines
// end "\r\n" is a CRLF record, and one that mixes the two kinds is not a
// record at all: the coded block keeps one line end per record, and a
// mixture could not come back.
#include "fastq/block_parse.h"

#include <cstring>

#include "fastq/block_format.h"

namespace tessaloom::fastq {

namespace {

enum class Eol { none, lf, crlf };

struct Line {
    const uint8_t *start;
    size_t len;
    Eol eol;
    const uint8_t *next;  // first byte after the line end
};

Line read_line(const uint8_t *p, const uint8_t *end) {
    const void *hit = std::memchr(p, '\n', size_t(end - p));
    if (!hit) return {p, size_t(end - p), Eol::none, end};
    const uint8_t *lf = static_cast<const uint8_t *>(hit);
    if (lf > p && lf[-1] == '\r') return {p, size_t(lf - 1 - p), Eol::crlf, lf + 1};
    return {p, size_t(lf - p), Eol::lf, lf + 1};
}

}  // namespace

RecordStatus read_record(const uint8_t *p, const uint8_t *end, bool at_end, RecordView *rec) {
    // A line without its end is the text's end: the record is cut, unless
    // the text is known to end there (then only the last line may do so).
    const RecordStatus short_text = at_end ? RecordStatus::invalid : RecordStatus::cut;
    if (p >= end) return short_text;
    if (*p != '@') return RecordStatus::invalid;
    const Line head = read_line(p + 1, end);
    if (head.eol == Eol::none) return short_text;
    const Line seq = read_line(head.next, end);
    if (seq.eol == Eol::none) return short_text;
    if (seq.eol != head.eol) return RecordStatus::invalid;
    if (seq.next >= end) return short_text;
    if (*seq.next != '+') return RecordStatus::invalid;
    const Line plus = read_line(seq.next + 1, end);
    if (plus.eol == Eol::none) return short_text;
    if (plus.eol != head.eol) return RecordStatus::invalid;
    const bool plus_name = plus.len != 0;
    if (plus_name && (plus.len != head.len || std::memcmp(plus.start, head.start, head.len) != 0))
        return RecordStatus::invalid;
    const Line qual = read_line(plus.next, end);
    if (qual.eol == Eol::none) {
        // Without a line end the quality line may still be growing.
        if (!at_end) return RecordStatus::cut;
    } else if (qual.eol != head.eol) {
        return RecordStatus::invalid;
    }
    if (qual.len != seq.len) return RecordStatus::invalid;
    if (head.len > FASTQ_MAX_SIZE || seq.len > FASTQ_MAX_SIZE) return RecordStatus::invalid;
    rec->name = head.start;
    rec->name_len = uint32_t(head.len);
    rec->bases = seq.start;
    rec->quals = qual.start;
    rec->read_len = uint32_t(seq.len);
    rec->crlf = head.eol == Eol::crlf;
    rec->plus_name = plus_name;
    rec->no_final_eol = qual.eol == Eol::none;
    rec->size = size_t(qual.next - p);
    return RecordStatus::whole;
}

bool scan_block(const uint8_t *in, size_t n, BlockShape *shape) {
    *shape = {};
    const uint8_t *p = in, *const end = in + n;
    if (n == 0) return false;
    while (p < end) {
        RecordView rec;
        if (read_record(p, end, true, &rec) != RecordStatus::whole) return false;
        shape->count++;
        shape->names += rec.name_len;
        shape->bases += rec.read_len;
        shape->crlf += rec.crlf;
        shape->plus_name += rec.plus_name;
        shape->no_final_eol = rec.no_final_eol;
        p += rec.size;
    }
    return true;
}

size_t fastq_whole_records(const uint8_t *buf, size_t n, bool at_end) {
    const uint8_t *p = buf, *const end = buf + n;
    while (p < end) {
        RecordView rec;
        if (read_record(p, end, at_end, &rec) != RecordStatus::whole) break;
        p += rec.size;
    }
    return size_t(p - buf);
}

}  // namespace tessaloom::fastq
