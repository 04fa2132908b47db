// The terms that the worst-case size formulas of the codecs share.
//
// Every bound and capacity is a sum taken in double precision in a fixed
// order, one addition per statement (so that no compiler may contract a
// multiplication and an addition into one fused operation), then truncated.
// The order and the values decide the integer every implementation arrives
// at, so neither may change: not one byte of a bound may move.
#pragma once

namespace tessaloom {

// Coded data stay within 5 % of their input.
inline constexpr double BOUND_GROWTH = 1.05;

// An order-0 table: 257 entries (256 symbols and an end) of at most 3 bytes.
inline constexpr double BOUND_O0_TABLE = 257 * 3;  // 771
static_assert(BOUND_O0_TABLE == 771);

// An order-1 table: 257 order-0 tables, one per context and one for the
// contexts' own alphabet.
inline constexpr double BOUND_O1_TABLE = 257 * 257 * 3;  // 198147
static_assert(BOUND_O1_TABLE == 198147);

// The allowance added after each table's term.
inline constexpr double BOUND_TABLE_EXTRA = 4;

// The packing section beyond its packed data: one count byte.
inline constexpr double BOUND_PACK = 1;

// The run-length section beyond its literals: room for an order-0 table and
// a varint of at most 5 bytes.
inline constexpr double BOUND_RLE = BOUND_O0_TABLE + 5;  // 776
static_assert(BOUND_RLE == 776);

// x plus the tables a model of the given order writes: the order-1 table
// and its allowance when asked, then the order-0 table and its allowance.
inline double bound_add_tables(double x, bool order1) {
    if (order1) {
        x = x + BOUND_O1_TABLE;
        x = x + BOUND_TABLE_EXTRA;
    }
    x = x + BOUND_O0_TABLE;
    x = x + BOUND_TABLE_EXTRA;
    return x;
}

}  // namespace tessaloom
