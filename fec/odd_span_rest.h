#pragma once
// What follows the whole pairs of spans at an odd depth D (at most a whole span and a short one),
// permuted as packed coded bytes with the depth known at compile time. A span of m nibbles has
// Q = m / D whole rows of D nibbles and a last row of m % D = R nibbles; its column j holds
// Q + 1 nibbles when j < R, else Q, from input nibble j Q + min(j, R) on. Columns 2 c and 2 c + 1
// make column pair c, and the last column a pair of its own: the rows of all the pairs, 16 pairs
// at a time through the transpose, are the span's rows as bytes, each stored from the nibble
// where it starts. On receipt the rows are loaded from where they start and transposed back,
// and each column pair's nibbles are stored from where they start in the coded bytes.
#include "fec/byte_zip.h"
#include "fec/interleaver.h"
#include "fec/row_groups.h"
#include "target_registers.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace kf::odd_rest_detail {

template <uint32_t D> struct Shape {
    static constexpr uint32_t H = (D - 1) / 2;       // the last column's pair
    static constexpr uint32_t PAIRS = H + 1;         // column pairs
    static constexpr uint32_t G = (PAIRS + 15) / 16; // groups of 16 column pairs
};

struct Span {
    uint32_t at;   // first nibble
    uint32_t rows; // rows, the last of them possibly short
    uint32_t q, r; // whole rows, and the length of the short one
    uint32_t column_start(uint32_t j) const { return at + j * q + std::min(j, r); }
    uint32_t column_length(uint32_t j) const { return j < r ? q + 1 : q; }
};

inline Span span_at(uint32_t at, uint32_t m, uint32_t d) {
    const uint32_t q = m / d, r = m % d;
    return {at, r != 0 ? q + 1 : q, q, r};
}

// Nibbles x .. x + 14 of the bytes at src in the low word of a vector; reads 8 bytes from byte
// x / 2 on. A vector shift: a 32-bit target has no 64-bit registers.
inline Octets2 nibbles_at(const uint8_t *src, uint32_t x) {
    uint64_t w;
    std::memcpy(&w, src + x / 2, sizeof w);
    const Octets2 v = {w, 0};
    return v >> (4 * (x % 2));
}

// The columns' nibbles on receipt: a 64-bit word where the target has 64-bit registers, else
// the low word of a vector (a 64-bit shift by a variable count is several instructions there).
using ColumnWord = std::conditional_t<platform::WORD_BITS == 64, uint64_t, Octets2>;

// Columns stored one after another from nibble to nibble, each store overwriting what the one
// before wrote past its nibbles; a column that starts within a byte puts the last nibble of the
// one before in that byte's low half.
template <typename Word> struct ColumnWriter {
    uint8_t *dst;
    Word last{}; // the last nibble stored

    // length (1 to 15) nibbles of a word from nibble y on; writes 8 bytes from byte y / 2 on.
    void put(uint32_t y, Word nibbles, uint32_t length) {
        const uint32_t odd = y % 2;
        const Word w = (last & (0x0Fu * odd)) | nibbles << (4 * odd);
        std::memcpy(dst + y / 2, &w, 8);
        last = nibbles >> (4 * (length - 1)) & 0x0Fu;
    }
};

// A column pair's rows from its columns' nibbles: lane i holds nibble i of the first (low half)
// and of the second (high half).
inline Bytes16 column_pair_rows_of(Octets2 first, Octets2 second) {
    // Word k: byte k of the first, then of the second.
    const auto w = reinterpret_cast<Words8>(
        zip_low<1>(reinterpret_cast<Bytes16>(first), reinterpret_cast<Bytes16>(second)));
    return reinterpret_cast<Bytes16>((w & 0xF00F) | ((w >> 4) & 0x00F0) | ((w << 4) & 0x0F00));
}

// The inverse: the two columns' nibbles from the pair's rows.
template <typename Word> inline void column_pair_nibbles(Bytes16 rows, Word &first, Word &second) {
    const auto w = reinterpret_cast<Words8>(rows);
    // Word k: nibbles 2 k and 2 k + 1 of a column in its low byte.
    const auto a = reinterpret_cast<Bytes16>((w & 0x000F) | ((w >> 4) & 0x00F0));
    const auto b = reinterpret_cast<Bytes16>(((w >> 4) & 0x000F) | ((w >> 8) & 0x00F0));
    const auto packed = reinterpret_cast<Octets2>(even_bytes(a, b));
    if constexpr (std::is_same_v<Word, uint64_t>) {
        first = packed[0];
        second = packed[1];
    } else {
        first = packed;
        second = __builtin_shufflevector(packed, packed, 1, 1);
    }
}

// One span's rows from its columns in the packed bytes at src (8 bytes read from each column's
// first byte on).
template <uint32_t D>
[[gnu::always_inline]] inline void span_rows(const uint8_t *src, const Span &span,
                                             RowGroups<Shape<D>::G> &p) {
    for (uint32_t g = 0; g < Shape<D>::G; ++g) {
        Bytes16(&t)[16] = p.groups[g];
        for (uint32_t k = 0; k < 16; ++k) {
            const uint32_t c = 16 * g + k;
            if (c >= Shape<D>::PAIRS)
                t[k] = Bytes16{};
            else if (c == Shape<D>::H)
                t[k] = column_pair_rows_of(nibbles_at(src, span.column_start(D - 1)), Octets2{});
            else
                t[k] = column_pair_rows_of(nibbles_at(src, span.column_start(2 * c)),
                                           nibbles_at(src, span.column_start(2 * c + 1)));
        }
        transpose16(t);
    }
}

} // namespace kf::odd_rest_detail

namespace kf {

// The n nibbles (n even) of the packed bytes at src from a span's start on, interleaved into dst.
// Reads up to 16 bytes past the n / 2 bytes; stores reach up to 16 G bytes past them.
template <uint32_t D> void weave_odd_rest(const uint8_t *src, uint8_t *dst, uint32_t n) {
    using namespace odd_rest_detail;
    constexpr uint32_t G = Shape<D>::G, H = Shape<D>::H;
    Bytes16 before{}; // lane 0's low half: the last nibble of the row before
    for (uint32_t at = 0; at < n;) {
        const uint32_t m = std::min(n - at, INTERLEAVE_ROW_NIBBLES * D);
        const Span span = span_at(at, m, D);
        RowGroups<G> p;
        span_rows<D>(src, span, p);
        for (uint32_t i = 0; i < span.rows; ++i) {
            const uint32_t start = at + i * D;
            uint8_t *const out = dst + start / 2;
            [&]<uint32_t... J>(std::integer_sequence<uint32_t, J...>) {
                if (start % 2 == 0)
                    (store16(out + 16 * J, row_from_nibble<J, false>(p, i, before)), ...);
                else
                    (store16(out + 16 * J, row_from_nibble<J, true>(p, i, before)), ...);
            }
            (std::make_integer_sequence<uint32_t, G>{});
            before = window<H>(p, i);
        }
        at += m;
    }
}

// The inverse, from the n nibbles at src into dst. Reads up to 16 G + 1 bytes past the n / 2
// bytes; stores reach up to 16 bytes past them.
// Word: how the columns' nibbles are held (ColumnWord unless a test asks for the other).
template <uint32_t D, typename Word = odd_rest_detail::ColumnWord>
void unweave_odd_rest(const uint8_t *src, uint8_t *dst, uint32_t n) {
    using namespace odd_rest_detail;
    constexpr uint32_t G = Shape<D>::G;
    ColumnWriter<Word> out{dst};
    for (uint32_t at = 0; at < n;) {
        const uint32_t m = std::min(n - at, INTERLEAVE_ROW_NIBBLES * D);
        const Span span = span_at(at, m, D);
        RowGroups<G> p;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t start = at + i * D;
            const uint8_t *const in = src + start / 2;
            for (uint32_t g = 0; g < G; ++g) {
                if (i >= span.rows)
                    p.groups[g][i] = Bytes16{};
                else if (start % 2 == 0)
                    p.groups[g][i] = load16(in + 16 * g);
                else
                    p.groups[g][i] =
                        high_to_low(load16(in + 16 * g)) | low_to_high(load16(in + 1 + 16 * g));
            }
        }
        for (uint32_t g = 0; g < G; ++g)
            transpose16(p.groups[g]);
        for (uint32_t c = 0; c < Shape<D>::PAIRS; ++c) {
            const uint32_t j = 2 * c, length = span.column_length(j);
            if (length == 0)
                break;
            Word first{}, second{};
            column_pair_nibbles(p.groups[c / 16][c % 16], first, second);
            out.put(span.column_start(j), first, length);
            const uint32_t next = span.column_length(j + 1);
            if (j + 1 < D && next > 0)
                out.put(span.column_start(j + 1), second, next);
        }
        at += m;
    }
}

} // namespace kf
