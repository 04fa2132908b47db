// The context model of qualities: each quality coded by an adaptive
// frequency table chosen by the two qualities before it in its read and by
// its place in the read, through the byte-wise range coder
// (range/range_coder.h).
//
// The body (after the quality stream's method byte) is: the alphabet size
// m (1..QMODEL_MAX_SYMBOLS), the m quality bytes in increasing order, the
// shape (q2 levels L2 and q3 levels L3, each 1..m+1; positions P,
// 1..QMODEL_MAX_POSITIONS; shift s, 0..QMODEL_MAX_SHIFT; at most
// QMODEL_MAX_CONTEXTS contexts in all), then the range coder's bytes to the
// end.  Quality j of a read (from 0) is coded in the context
//   (q1, floor(max(q2, q3) L2 / (m + 1)), floor(q3 L3 / (m + 1)),
//    min(j >> s, P - 1)),
// q1, q2, q3 the symbols one, two and three before it (m, a symbol of its
// own, where the read has none).  Every table starts with
// each symbol at count 1, adds QMODEL_STEP to the symbol coded and halves
// (rounding up) once its total would pass QMODEL_MAX_TOTAL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaloom::fastq {

inline constexpr uint32_t QMODEL_MAX_SYMBOLS = 64;
inline constexpr uint32_t QMODEL_MAX_POSITIONS = 16;
inline constexpr uint32_t QMODEL_MAX_SHIFT = 31;
inline constexpr uint32_t QMODEL_STEP = 16;
// Below the range coder's limit on a total (65519) by more than a step.
inline constexpr uint32_t QMODEL_MAX_TOTAL = 65000;

inline constexpr uint64_t QMODEL_MAX_CONTEXTS = 1u << 16;

struct QualsShape {
    uint32_t q2_levels;  // both taken down to m + 1 by the encoder
    uint32_t q3_levels;
    uint32_t positions;
    uint32_t shift;
};

// The shape with the given levels and positions whose shift spreads a read
// of the mean length over the positions.
QualsShape quals_shape(size_t size, size_t count, uint32_t q2_levels, uint32_t q3_levels, uint32_t positions);

// The contexts of a shape over m symbols: (m + 1) L2 L3 P.
uint64_t quals_contexts(uint32_t m, const QualsShape &shape);

// Room enough for quals_model_encode() on `size` qualities.
size_t quals_model_bound(size_t size);

// Codes the qualities into out[0..cap); 0 when they use more than
// QMODEL_MAX_SYMBOLS distinct bytes, do not fit, or memory is short.
size_t quals_model_encode(const uint8_t *quals, size_t size, const uint32_t *lengths, size_t count,
                          QualsShape shape, uint8_t *out, size_t cap);

// Decodes `size` qualities of reads of the given lengths; false when the
// body is damaged, cut or ends anywhere but where the coder's flush does.
bool quals_model_decode(const uint8_t *in, size_t n, const uint32_t *lengths, size_t count, size_t size,
                        uint8_t *quals);

}  // namespace tessaloom::fastq
