// Runs the built rans16_bench (or rans32_bench) program for its end-to-end
// tests (support/program_run.h), with helpers for its record files and
// test data.  The program's path comes from the build (TESSALOOM_RANS16_BENCH;
// a test class for rans32_bench overrides program() with RANS32_BENCH_PATH);
// without it the tests skip.
#pragma once

#include "support/program_run.h"

namespace benchrun {

using progrun::Bytes;
using progrun::Launch;
using progrun::Result;

// The record stream rans16_bench writes in block mode, parsed back.
struct Record {
    uint32_t length;  // as announced
    Bytes stream;
};
// Splits a block stream into records; false when it does not parse exactly.
bool parse_records(const Bytes &file, std::vector<Record> &records);

// Bytes of a 4-byte little-endian length.
Bytes le32(uint32_t v);

// Compressible test data: skewed bytes drawn from a small alphabet with
// short runs, deterministic for a seed.
Bytes skewed_bytes(size_t n, uint32_t seed);
// Incompressible test data.
Bytes random_bytes(size_t n, uint32_t seed);

// Number of lines of `text` that start with `prefix`.
int count_lines_starting(const std::string &text, const std::string &prefix);

class BenchProgram : public progrun::ProgramTest {
protected:
    const char *program() const override;
};

}  // namespace benchrun
