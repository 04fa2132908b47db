// The constants of the read-name stream (docs/formats/fastq-names.md), shared
// by its encoder and decoder.
//
// A name is cut into tokens: a run of digits, a run of letters, or any one
// other byte.  Token position p of a name is compared with position p of the
// name before it, and one type byte per position says how the token follows
// from it.  The type bytes of position p form one column, the numbers of
// position p another, and so on: each column holds values of one meaning, so
// that an order-0 or order-1 model of it is sharp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

// First byte of every stream.
inline constexpr uint8_t NAMES_VERSION = 1;

// Second byte: how the names are held.
enum NamesMode : uint8_t {
    NAMES_STORED = 0,     // every length as a varint, then the text as it is
    NAMES_TOKENISED = 1,  // the token columns
};

// Token positions a name may use.  Position NAMES_MAX_TOKENS - 1 holds the
// whole rest of a name with more tokens (one literal of any bytes), so the
// column count, and the encoder's work per name, stay bounded.
inline constexpr unsigned NAMES_MAX_TOKENS = 64;
inline constexpr unsigned NAMES_REST_POSITION = NAMES_MAX_TOKENS - 1;

// Type bytes.  A position's token is:
enum TokenType : uint8_t {
    TOK_END = 0,    // absent: the name ended before this position
    TOK_MATCH = 1,  // the same bytes as the previous name's token here
    TOK_DELTA = 2,  // a number: the previous name's number here plus 1..255
    TOK_NUM = 3,    // a number, given whole (4 bytes, most significant first)
    TOK_ALPHA = 4,  // a run of letters or digits given as text (0-terminated)
    TOK_CHAR = 5,   // one byte given as it is
    TOK_REST = 6,   // the rest of the name: a varint length and the bytes
    TOK_DELTA2 = 7, // a number: the previous name's number here plus 256..65535
};
inline constexpr unsigned TOKEN_TYPES = 8;

// A number token is a run of 1 to 9 decimal digits without a leading zero
// (or the single digit 0): exactly the decimal form of its value, so value
// and text convert both ways, and every value is below 10^9 < 2^30 (a sum of
// a value and a delta cannot wrap 32 bits).  Other digit runs are literals.
inline constexpr unsigned NAMES_NUM_DIGITS = 9;
inline constexpr uint32_t NAMES_NUM_LIMIT = 1000000000u;

// The reference of each name: 4 bytes, most significant first, per name.
// 0 compares the name with the one before it; r > 0 with the name r + 1
// before it (so a file of mate 1 then mate 2 names, each mate in the same
// order, codes every mate-2 name against its mate-1 name).  The decoder
// cuts such a name into tokens again, which takes a step per byte, so it
// must be at most NAMES_REF_MAX_LENGTH bytes long: decoding then takes at
// most that many steps per name beyond the text and columns it reads.
inline constexpr size_t NAMES_REF_MAX_LENGTH = 1024;

// The columns of one position, in stream order.  The first three are the
// ones an encoder may write two ways (numbers whole, or two-byte deltas
// where they fit) and keep the shorter.
enum PositionColumn : unsigned {
    COL_TYPE = 0,    // one type byte per name that reaches the position
    COL_NUM = 1,     // four bytes per TOK_NUM
    COL_DELTA2 = 2,  // two bytes, most significant first, per TOK_DELTA2
    COL_DELTA = 3,   // one byte (1..255) per TOK_DELTA
    COL_ALPHA = 4,   // the text and a 0 byte per TOK_ALPHA
    COL_CHAR = 5,    // one byte per TOK_CHAR
    POSITION_COLUMNS = 6,
    NUMBER_COLUMNS = 3,  // COL_TYPE, COL_NUM and COL_DELTA2
};

// After the positions' columns, the two of the rest tokens.
enum RestColumn : unsigned {
    COL_REST_LENGTH = 0,  // one varint per TOK_REST
    COL_REST_TEXT = 1,    // their bytes
    REST_COLUMNS = 2,
};

// How one column's bytes are held (the byte after its length).
enum ColumnMethod : uint8_t {
    COLUMN_RAW = 0,     // as they are
    COLUMN_CONST = 1,   // one byte, repeated for the whole length
    COLUMN_RANGE = 2,   // an adaptive arithmetic stream (range.h)
    COLUMN_RANS16 = 3,  // a 4x16 rANS stream (rans16.h)
};

}  // namespace tessaloom::fastq
