#pragma once
// A codeword pair as rows: byte r of the pair's rows holds nibble r of the first codeword (low
// half) and of the second (high half), which is what byte c of output row r of a span at an
// even depth holds for the span's pair c. Conversions between a pair's data bytes and its rows
// (with the parity or the syndromes from the row tables), and between the L bytes of a column
// pair of a short span and its rows.
#include "fec/interleave/byte_transpose.h"
#include "fec/interleave/byte_zip.h"
#include "fec/interleave/row_tables.h"
#include "rs/rs_byte_codec.h"

#include <cstring>

namespace kf {

// Lanes below k hold 0xFF, the others 0.
template <int K> inline Bytes16 first_lanes() {
    const Bytes16 index = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return reinterpret_cast<Bytes16>(index < static_cast<uint8_t>(K));
}

// Rows of a stretch of 2L nibbles at p (L bytes, L <= 15) whose first L nibbles are one column
// and the next L the other: row q = nibble q | nibble L + q << 4. Lanes L and up are not
// defined; up to 16 bytes are read.
template <int L> inline Bytes16 column_pair_rows(const uint8_t *p) {
    Bytes16 first, second;
    split_vector(load16(p), first, second);
    return first | low_to_high(bytes_from<L>(first, second));
}

// The inverse: the L bytes of a column pair from its rows (lanes L and up ignored), stored as
// 16 bytes at p.
template <int L> inline void column_pair_store(Bytes16 rows, uint8_t *p) {
    const Bytes16 keep = first_lanes<L>();
    const Bytes16 low = rows & splat16(0x0F) & keep, high = high_to_low(rows) & keep;
    const Bytes16 first = low | lanes_up<L>(high);
    const Bytes16 second = lanes_down<16 - L>(high);
    store16(p, merge_vectors(first, second));
}

// Rows of the block pair whose data bytes are src: the parity rows from the row table, then the
// data rows, data nibble k of each block in row P + k. Lane 15 is not defined; up to 16 bytes are
// read.
template <int RS_T>
inline Bytes16 pair_rows_from_data(const WeaveState<RS_T> &s, const uint8_t *src) {
    using L = RsPairLayout<RS_T>;
    uint32_t parity = 0;
#pragma GCC unroll 16
    for (int q = 0; q < L::D; ++q)
        parity ^= s.rs_row_parity_table[q][src[q]];
    Bytes16 first, second;
    split_vector(load16(src), first, second);
    // Block one's data are nibbles 0 .. D - 1 of the data, block two's D .. 2D - 1.
    const Bytes16 data = first | low_to_high(bytes_from<L::D>(first, second));
    const Quads4 parity_rows = {parity, 0, 0, 0};
    return lanes_up<L::P>(data) | reinterpret_cast<Bytes16>(parity_rows);
}

// Syndromes of both blocks of a pair from its rows in place: row r at column[r * row].
template <int RS_T>
inline RsPairPacked pair_rows_syndromes(const WeaveState<RS_T> &s, const uint8_t *column,
                                        uint32_t row) {
    RsPairPacked syn = 0;
#pragma GCC unroll 16
    for (uint32_t r = 0; r < 15; ++r)
        syn ^= s.rs_row_syndrome_table[r][column[r * row]];
    return syn;
}

// The D data bytes of one pair whose rows have all syndromes zero, stored as 16 bytes at dst.
template <int RS_T> inline void pair_rows_data(Bytes16 rows, uint8_t *dst) {
    using L = RsPairLayout<RS_T>;
    const Bytes16 data = lanes_down<L::P>(rows) & first_lanes<L::D>();
    const Bytes16 low = data & splat16(0x0F), high = high_to_low(data);
    const Bytes16 first = low | lanes_up<L::D>(high);
    const Bytes16 second = lanes_down<16 - L::D>(high);
    store16(dst, merge_vectors(first, second));
}

// The data bytes of a pair with non-zero syndromes, through the nibble codec.
template <int RS_T>
[[gnu::noinline]] void pair_rows_correct(WeaveState<RS_T> &s, RsPairPacked syn,
                                         const uint8_t *column, uint32_t row, uint8_t *dst) {
    uint8_t nibbles[30];
    for (uint32_t r = 0; r < 15; ++r) {
        nibbles[r] = column[r * row] & 0x0F;
        nibbles[15 + r] = static_cast<uint8_t>(column[r * row] >> 4);
    }
    rs_correct_pair_nibbles(s, syn, nibbles, dst);
}

// Sixteen pairs at once: rows[r] lane c holds byte r of pair c's rows (rows[15] is zero).
// From the pairs' data bytes, D at a time from data on (up to 16 bytes read past them):
// the data bytes transposed, nibble x of every pair's data picked from them for the data rows,
// and the parity rows split out of the sixteen parity words.
template <int RS_T>
inline void group_rows_from_data(const WeaveState<RS_T> &s, const uint8_t *data,
                                 Bytes16 (&rows)[16]) {
    using L = RsPairLayout<RS_T>;
    uint32_t parity[16];
#pragma GCC unroll 16
    for (int c = 0; c < 16; ++c) {
        uint32_t p = 0;
#pragma GCC unroll 16
        for (int q = 0; q < L::D; ++q)
            p ^= s.rs_row_parity_table[q][data[L::D * c + q]];
        parity[c] = p;
    }
    Bytes16 t[16];
#pragma GCC unroll 16
    for (int c = 0; c < 16; ++c)
        t[c] = load16(data + L::D * c);
    transpose16(t);
    // Nibble x of every pair's data, in the low or the high half.
    const auto low = [&](int x) {
        return x % 2 == 0 ? t[x / 2] & splat16(0x0F) : high_to_low(t[x / 2]);
    };
    const auto high = [&](int x) {
        return x % 2 == 0 ? low_to_high(t[x / 2]) : t[x / 2] & splat16(0xF0);
    };
#pragma GCC unroll 16
    for (int k = 0; k < L::D; ++k)
        rows[L::P + k] = low(k) | high(L::D + k);
    // Word c holds pair c's parity rows in its bytes: the even and odd bytes of the four word
    // vectors, twice, give parity rows 0, 2, 1 and 3.
    Bytes16 w[4];
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
        const Quads4 v = {parity[4 * g], parity[4 * g + 1], parity[4 * g + 2], parity[4 * g + 3]};
        w[g] = reinterpret_cast<Bytes16>(v);
    }
    const Bytes16 even01 = even_bytes(w[0], w[1]), even23 = even_bytes(w[2], w[3]);
    const Bytes16 odd01 = odd_bytes(w[0], w[1]), odd23 = odd_bytes(w[2], w[3]);
    const Bytes16 parity_rows[4] = {even_bytes(even01, even23), even_bytes(odd01, odd23),
                                    odd_bytes(even01, even23), odd_bytes(odd01, odd23)};
#pragma GCC unroll 4
    for (int r = 0; r < L::P; ++r)
        rows[r] = parity_rows[r];
    rows[15] = Bytes16{};
}

// The inverse for pairs whose syndromes are zero: the sixteen pairs' data bytes from their data
// rows (rows[P .. 14]), stored D bytes apart from dst on (16 bytes at each).
template <int RS_T> inline void group_data_from_rows(const Bytes16 (&rows)[16], uint8_t *dst) {
    using L = RsPairLayout<RS_T>;
    // Nibble x of every pair's data: the low half of data row x for x < D, else the high half
    // of data row x - D.
    const auto low = [&](int x) {
        return x < L::D ? rows[L::P + x] & splat16(0x0F) : high_to_low(rows[L::P + x - L::D]);
    };
    const auto high = [&](int x) {
        return x < L::D ? low_to_high(rows[L::P + x]) : rows[L::P + x - L::D] & splat16(0xF0);
    };
    Bytes16 t[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
        t[i] = i < L::D ? low(2 * i) | high(2 * i + 1) : Bytes16{};
    transpose16(t);
#pragma GCC unroll 16
    for (int c = 0; c < 16; ++c)
        store16(dst + L::D * c, t[c]);
}

// Decodes pairs 0 .. count - 1 of a group whose rows are in place (pair c's row r at
// column(c)[r * row]) and, transposed, in rows: all data from the rows, then the pairs with
// errors again through the nibble codec. Returns whether the decoder saw errors.
template <int RS_T, typename Column>
inline bool group_decode(WeaveState<RS_T> &s, const Bytes16 (&rows)[16], Column column,
                         uint32_t row, uint32_t count, uint8_t *dst) {
    using L = RsPairLayout<RS_T>;
    RsPairPacked syn[16];
    RsPairPacked any = 0;
#pragma GCC unroll 16
    for (uint32_t c = 0; c < 16; ++c) {
        syn[c] = c < count ? pair_rows_syndromes(s, column(c), row) : 0;
        any |= syn[c];
    }
    group_data_from_rows<RS_T>(rows, dst);
    bool seen = false;
    if (any != 0) {
        for (uint32_t c = 0; c < count; ++c) {
            if (syn[c] != 0) {
                pair_rows_correct(s, syn[c], column(c), row, dst + L::D * c);
                seen = true;
            }
        }
    }
    return seen;
}

} // namespace kf
