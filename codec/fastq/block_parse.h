// Reading FASTQ text record by record: the one definition of what a record
// is, used by the block encoder and by the reader that cuts blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

// One record as it lies in the text.
struct RecordView {
    const uint8_t *name;   // after the '@'
    uint32_t name_len;
    const uint8_t *bases;
    const uint8_t *quals;
    uint32_t read_len;     // bases and qualities alike
    bool crlf;             // its lines end with CR LF
    bool plus_name;        // the '+' line repeats the name
    bool no_final_eol;     // its quality line ends the text with no line end
    size_t size;           // bytes of text it covers
};

enum class RecordStatus { whole, cut, invalid };

// Reads the record at p[0..end).  `whole`: *rec filled.  `cut`: the text
// ends before the record does (when at_end, a record whose only missing
// byte is its final line end is whole instead).  `invalid`: not a record.
RecordStatus read_record(const uint8_t *p, const uint8_t *end, bool at_end, RecordView *rec);

// The shape of a block of records, from one pass over it.
struct BlockShape {
    size_t count;       // records
    uint64_t names;     // bytes of names in all
    uint64_t bases;     // bases in all (and qualities)
    size_t crlf;        // records with CRLF line ends
    size_t plus_name;   // records whose '+' line repeats the name
    bool no_final_eol;  // the last record lacks its final line end
};

// True when in[0..n) is one or more whole records and nothing else.
bool scan_block(const uint8_t *in, size_t n, BlockShape *shape);

}  // namespace tessaloom::fastq
