// The two run lists at the front of a packed or modelled base stream.
//
// Case runs: maximal runs of lower-case a, c, g, t.  Exception runs: maximal
// runs of one byte that is no base in either case (N, IUPAC codes, anything
// else).  Together they make every byte what the 2-bit codes cannot say:
// the codes hold the bases only (exception bytes are left out of them, so
// that an N interrupts no context), upper case, and the case runs turn
// their bases back to lower case.
//
// Each list is a varint count, then per run a varint gap from the end of
// the previous run of that list (from 0 for the first), a varint length - 1
// and, for an exception run, its byte.  The reader refuses whatever the
// writer could not have written: a run past the end, an empty gap between
// two runs that would have been one, a base as an exception byte, a cut
// varint.  The work of reading is at most one step per run, and every run
// covers at least one byte, so a list of more runs than bytes is refused at
// once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

// Bytes the two lists of bases[0..size) take, and the bases left for the
// 2-bit codes (size less the exception bytes).
struct RunsSize {
    uint64_t bytes;
    uint64_t nsym;
};
RunsSize runs_measure(const uint8_t *bases, size_t size);

// Writes both lists (exactly runs_measure(...).bytes) at out.
void runs_write(const uint8_t *bases, size_t size, uint8_t *out);

// One list being read: the current run is [start, stop) with `byte`;
// start = stop = UINT64_MAX once the list is done.
struct RunReader {
    const uint8_t *p;
    const uint8_t *end;
    uint64_t left;  // runs not yet read
    uint64_t start, stop;
    uint8_t byte;
    bool exceptions;
};

// Checks one list at p (exceptions or case runs) for a block of `size`
// bytes and returns where it ends (null when it is damaged); *covered gets
// the bytes its runs cover.  A reader then started at p walks it again.
const uint8_t *runs_check(const uint8_t *p, const uint8_t *end, uint64_t size, bool exceptions,
                          uint64_t *covered);
void runs_start(RunReader *r, const uint8_t *p, const uint8_t *end, bool exceptions);
// Moves to the next run; only for lists that runs_check accepted.
void runs_next(RunReader *r);

}  // namespace tessaloom::fastq
