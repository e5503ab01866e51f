// The interleaver on packed bytes. At an even depth d a full span is d / 2 pairs of codewords,
// 15 whole bytes each, and its output rows are d / 2 whole bytes: byte c of row r holds nibble r
// of both codewords of pair c. Such spans are permuted 16 pairs at a time with a 16 x 16 byte
// transpose (within a span whose rows hold 16 bytes or more, across 16 / row spans whose rows
// hold 1, 2, 4 or 8), and the pairs left over with word operations; the short last span a
// column pair at a time. Odd depths are permuted in interleaver_odd.cpp.
#include "fec/interleaver.h"
#include "fec/interleaver_odd.h"
#include "fec/pair_group.h"
#include "rs/le_words.h"

#include <cstring>

namespace kf {
namespace {

using Way = InterleaveWay;

constexpr uint32_t LOW_HALVES = 0x0F0F0F0Fu;
constexpr uint32_t HIGH_HALVES = 0xF0F0F0F0u;

inline uint32_t load_le32(const uint8_t *p) {
    return static_cast<uint32_t>(load_le64_prefix(p, 4));
}

// Byte k of pair bytes pc holds nibbles 2k and 2k + 1 of the pair, the first codeword's 0..14
// and the second's 15..29. Row 2k takes (pc[k] low, pc[7 + k] high), row 2k + 1 takes
// (pc[k] high, pc[8 + k] low). Words of four bytes, so that 32-bit builds run it as well.
inline void interleave_pair(const uint8_t *pc, uint8_t *out, uint32_t row) {
    const uint32_t a0 = load_le32(pc), a1 = load_le32(pc + 4);
    const uint32_t b0 = load_le32(pc + 7), b1 = load_le32(pc + 11);
    const uint32_t c0 = load_le32(pc + 8);
    const uint32_t even[2] = {(a0 & LOW_HALVES) | (b0 & HIGH_HALVES),
                              (a1 & LOW_HALVES) | (b1 & HIGH_HALVES)};
    const uint32_t odd[2] = {((a0 >> 4) & LOW_HALVES) | ((c0 << 4) & HIGH_HALVES),
                             ((a1 >> 4) & LOW_HALVES) | (((b1 >> 8) << 4) & HIGH_HALVES)};
    // Rows in order, one pointer step each: few registers in 32-bit builds too.
#pragma GCC unroll 8
    for (int k = 0; k < 7; ++k) {
        *out = static_cast<uint8_t>(even[k / 4] >> (8 * (k % 4)));
        out += row;
        *out = static_cast<uint8_t>(odd[k / 4] >> (8 * (k % 4)));
        out += row;
    }
    *out = static_cast<uint8_t>(even[1] >> 24);
}

// Four rows' bytes as a word, the first in the low byte.
inline uint32_t gather4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a | b << 8 | c << 16 | d << 24;
}

// The inverse: the pair's 15 bytes from byte c of each of the 15 rows R.
inline void deinterleave_pair(const uint8_t *in, uint32_t row, uint8_t *pc) {
    uint32_t r[15];
#pragma GCC unroll 16
    for (int k = 0; k < 15; ++k)
        r[k] = in[k * row];
    // pc[k] = (R[2k] low, R[2k + 1] low), pc[7] = (R[14] low, R[0] high),
    // pc[8 + k] = (R[2k + 1] high, R[2k + 2] high).
    const uint32_t e0 = gather4(r[0], r[2], r[4], r[6]), o0 = gather4(r[1], r[3], r[5], r[7]);
    const uint32_t e1 = gather4(r[8], r[10], r[12], r[14]);
    const uint32_t o1 = gather4(r[9], r[11], r[13], r[0] >> 4);
    const uint32_t f0 = gather4(r[2], r[4], r[6], r[8]), f1 = gather4(r[10], r[12], r[14], 0);
    const uint32_t p1 = gather4(r[9], r[11], r[13], 0);
    store_le(pc, (e0 & LOW_HALVES) | ((o0 << 4) & HIGH_HALVES), 4);
    store_le(pc + 4, (e1 & LOW_HALVES) | ((o1 << 4) & HIGH_HALVES), 4);
    store_le(pc + 8, ((o0 >> 4) & LOW_HALVES) | (f0 & HIGH_HALVES), 4);
    store_le(pc + 12, ((p1 >> 4) & LOW_HALVES) | (f1 & HIGH_HALVES), 3);
}

// Spans whose rows hold 16 pairs or more (row >= 16 bytes): groups of 16 columns of one span,
// then the columns left a pair at a time.
template <Way way> void permute_wide_span(const uint8_t *in, uint8_t *out, uint32_t row) {
    uint32_t c = 0;
    for (; c + GROUP_PAIRS <= row; c += GROUP_PAIRS) {
        Bytes16 rows[15];
        if constexpr (way == Way::Interleave) {
            interleave_group(in + PAIR_BYTES * c, rows);
#pragma GCC unroll 15
            for (uint32_t r = 0; r < 15; ++r)
                store16(out + r * row + c, rows[r]);
        } else {
#pragma GCC unroll 15
            for (uint32_t r = 0; r < 15; ++r)
                rows[r] = load16(in + r * row + c);
            deinterleave_group(rows, out + PAIR_BYTES * c);
        }
    }
    for (; c < row; ++c) {
        if constexpr (way == Way::Interleave)
            interleave_pair(in + PAIR_BYTES * c, out + c, row);
        else
            deinterleave_pair(in + c, row, out + PAIR_BYTES * c);
    }
}

// 16 / ROW whole spans of ROW pairs each (ROW 1, 2, 4 or 8): one group of 16 pairs, whose rows
// are ROW-byte pieces of every span.
template <Way way, uint32_t ROW> void permute_narrow_spans(const uint8_t *in, uint8_t *out) {
    constexpr uint32_t spans = GROUP_PAIRS / ROW, span_bytes = PAIR_BYTES * ROW;
    Bytes16 rows[15];
    if constexpr (ROW == 1) {
        // Spans of one pair: each span's 15 output bytes are its rows, a transpose away.
        Bytes16 m[16];
        if constexpr (way == Way::Interleave) {
            interleave_group(in, rows);
#pragma GCC unroll 15
            for (uint32_t r = 0; r < 15; ++r)
                m[r] = rows[r];
            store_transposed(m, out);
        } else {
            load_transposed(in, m);
#pragma GCC unroll 15
            for (uint32_t r = 0; r < 15; ++r)
                rows[r] = m[r];
            deinterleave_group(rows, out);
        }
        return;
    }
    uint8_t pieces[15][16];
    if constexpr (way == Way::Interleave) {
        interleave_group(in, rows);
#pragma GCC unroll 15
        for (uint32_t r = 0; r < 15; ++r)
            store16(pieces[r], rows[r]);
        for (uint32_t j = 0; j < spans; ++j)
#pragma GCC unroll 15
            for (uint32_t r = 0; r < 15; ++r)
                std::memcpy(out + j * span_bytes + r * ROW, pieces[r] + j * ROW, ROW);
    } else {
        for (uint32_t j = 0; j < spans; ++j)
#pragma GCC unroll 15
            for (uint32_t r = 0; r < 15; ++r)
                std::memcpy(pieces[r] + j * ROW, in + j * span_bytes + r * ROW, ROW);
#pragma GCC unroll 15
        for (uint32_t r = 0; r < 15; ++r)
            rows[r] = load16(pieces[r]);
        deinterleave_group(rows, out);
    }
}

// Full spans from done (nibbles) on, groups of 16 / row spans; returns the nibbles done.
template <Way way, uint32_t ROW>
uint32_t permute_narrow(const uint8_t *src, uint8_t *dst, uint32_t count, uint32_t done) {
    constexpr uint32_t group_nibbles = 2 * PAIR_BYTES * GROUP_PAIRS;
    for (; count - done >= group_nibbles; done += group_nibbles)
        permute_narrow_spans<way, ROW>(src + done / 2, dst + done / 2);
    return done;
}

// Nibble x of a byte string: the low half of byte x / 2 for even x, the high half for odd.
inline uint32_t nibble_of(const uint8_t *bytes, uint32_t x) {
    return (bytes[x >> 1] >> ((x & 1) << 2)) & 0x0Fu;
}

// The short last span of an even depth: m = Q d + R nibbles (R even), column j of Q + 1
// nibbles when j < R, else Q. Columns 2c and 2c + 1 have one length L and start at an even
// nibble, so that byte c of output row q holds nibble q of both, as in a full span.
template <Way way>
void permute_short_even_span(const uint8_t *in, uint8_t *out, uint32_t m, uint32_t d) {
    const uint32_t row = d / 2, q_rows = m / d, r_long = m % d;
    uint32_t base = 0; // the pair's first nibble
    for (uint32_t c = 0; c < row && base < m; ++c) {
        const uint32_t length = 2 * c + 1 < r_long ? q_rows + 1 : q_rows;
        if constexpr (way == Way::Interleave) {
            const uint8_t *pair = in + base / 2;
            for (uint32_t q = 0; q < length; ++q)
                out[q * row + c] =
                    static_cast<uint8_t>(nibble_of(pair, q) | nibble_of(pair, length + q) << 4);
        } else {
            // Pair nibble x: the low half of row x's byte c for x < L, else row x - L's high.
            uint8_t *pair = out + base / 2;
            const auto nibble = [&](uint32_t x) -> uint32_t {
                return x < length ? in[x * row + c] & 0x0Fu : in[(x - length) * row + c] >> 4;
            };
            for (uint32_t k = 0; k < length; ++k)
                pair[k] = static_cast<uint8_t>(nibble(2 * k) | nibble(2 * k + 1) << 4);
        }
        base += 2 * length;
    }
}

} // namespace

template <InterleaveWay way>
void permute_bytes(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth) {
    if (interleave_identity(depth) || count <= depth) {
        if (count >= 2)
            std::memcpy(dst, src, count / 2u);
        return;
    }
    const uint32_t d = depth;
    const uint32_t span = INTERLEAVE_ROW_NIBBLES * d;
    uint32_t done = 0; // nibbles
    if (d % 2 == 0) {
        const uint32_t row = d / 2;
        switch (row) {
        case 1:
            done = permute_narrow<way, 1>(src, dst, count, done);
            break;
        case 2:
            done = permute_narrow<way, 2>(src, dst, count, done);
            break;
        case 4:
            done = permute_narrow<way, 4>(src, dst, count, done);
            break;
        case 8:
            done = permute_narrow<way, 8>(src, dst, count, done);
            break;
        default:
            break;
        }
        for (; count - done >= span; done += span)
            permute_wide_span<way>(src + done / 2, dst + done / 2, row);
        if (done < count)
            permute_short_even_span<way>(src + done / 2, dst + done / 2, count - done, d);
        return;
    }
    permute_odd_bytes<way>(src, dst, count, d);
}

template void permute_bytes<Way::Interleave>(const uint8_t *, uint8_t *, uint16_t, uint16_t);
template void permute_bytes<Way::Deinterleave>(const uint8_t *, uint8_t *, uint16_t, uint16_t);

} // namespace kf
