#pragma once
// Pairs of spans at an odd depth D, coded and interleaved from their data bytes or decoded from
// their coded bytes, with the depth known at compile time. A pair of spans is D codeword pairs,
// 15 D bytes; byte c of its row r holds nibble r of codewords 2 c and 2 c + 1, and read as
// nibbles, row r is row r of the first span followed by row r of the second. The output is the
// 30 half rows in order, the first span's rows and then the second's, half row k from nibble
// k D on. The rows come from the data 16 codeword pairs at a time and stay in vectors: each half
// row is stored as the vectors of the bytes it ends (a byte that two half rows share belongs to
// the later one), each store overwriting what the one before wrote past its bytes. On receipt
// each row is loaded from the two half rows it is made of, and the rows are decoded in place.
#include "fec/pair_rows.h"
#include "fec/row_groups.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kf::span_pair_weave_detail {

constexpr uint32_t ROWS = 15;
constexpr uint32_t FIRST_DEPTH = 11;

// The rows of a pair of spans, 16 codeword pairs per group: groups[g][r] lane c holds byte r of
// the rows of pair 16 g + c, nibble r of its codewords 2 c (low half) and 2 c + 1.
template <uint32_t D> using SpanPairRows = RowGroups<(D + 15) / 16>;

// Vector J of the bytes that half row K ends. As nibbles, the first span's row r is nibbles
// 0 .. D - 1 of row r, the second span's nibbles D .. 2 D - 1; with H = (D - 1) / 2, byte H of
// row r holds the last nibble of the first and the first nibble of the second. A half row that
// starts within a byte takes that byte's low half from the half row before.
template <uint32_t D, uint32_t K, uint32_t J> inline Bytes16 piece(const SpanPairRows<D> &p) {
    constexpr uint32_t H = (D - 1) / 2, r = K % ROWS;
    constexpr bool first = K < ROWS, odd = r % 2 == 1;
    constexpr int at = 16 * static_cast<int>(J);
    if constexpr (first) {
        // The half row before ends in nibble D - 1 of its row.
        if constexpr (odd)
            return row_from_nibble<J, true>(p, r, window<H>(p, r - 1));
        else
            return row_from_nibble<J, false>(p, r, Bytes16{});
    } else if constexpr (odd) {
        return window<H + at, Halves::High>(p, r) | window<H + 1 + at, Halves::Low>(p, r);
    } else {
        const Bytes16 v = window<H + at>(p, r);
        if constexpr (J > 0) {
            return v;
        } else {
            // The first span's last row ends in nibble D - 1 of row 14, the second span's rows
            // in nibble 2 D - 1 of theirs.
            Bytes16 before;
            if constexpr (r == 0)
                before = window<H>(p, ROWS - 1);
            else
                before = window<static_cast<int>(D) - 1, Halves::High>(p, r - 1);
            const Bytes16 low = lane0_low();
            return (v & ~low) | (before & low);
        }
    }
}

template <uint32_t D, uint32_t K>
inline void store_half_row(const SpanPairRows<D> &p, uint8_t *out) {
    constexpr uint32_t begin = K * D / 2, end = (K + 1) * D / 2;
    [&]<uint32_t... J>(std::integer_sequence<uint32_t, J...>) {
        (store16(out + begin + 16 * J, piece<D, K, J>(p)), ...);
    }
    (std::make_integer_sequence<uint32_t, (end - begin + 15) / 16>{});
}

// The pairs of spans of the data in order into out: 15 D bytes each, the stores reaching up to
// 15 bytes past them. The last group of 16 codeword pairs reads the data of all 16, up to 14
// pairs' data and 16 bytes past the last pair of spans' data.
template <int RS_T, uint32_t D>
void weave_span_pairs(const RsState<RS_T> &s, const uint8_t *data, uint8_t *out, uint32_t count) {
    constexpr uint32_t DATA = RsState<RS_T>::RS_DATA_NIBBLES;
    SpanPairRows<D> p;
    for (uint32_t n = 0; n < count; ++n, data += DATA * D, out += ROWS * D) {
        for (uint32_t g = 0; g < SpanPairRows<D>::GROUPS; ++g)
            group_rows_from_data(s, data + DATA * 16 * g, p.groups[g]);
        [&]<uint32_t... K>(std::integer_sequence<uint32_t, K...>) {
            (store_half_row<D, K>(p, out), ...);
        }
        (std::make_integer_sequence<uint32_t, 2 * ROWS>{});
    }
}

// Lanes of group G of a row whose bytes below FROM come from one place, byte FROM (where
// SPLIT) with its low half from there and its high half from the other, and the rest from the
// other.
template <uint32_t G, uint32_t FROM, bool SPLIT> inline Bytes16 first_part() {
    constexpr uint8_t base = static_cast<uint8_t>(16 * G); // byte indexes of a row, below 64
    const Bytes16 index = Bytes16{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} + base;
    const Bytes16 whole = reinterpret_cast<Bytes16>(index < static_cast<uint8_t>(FROM));
    if constexpr (SPLIT)
        return whole |
               (reinterpret_cast<Bytes16>(index == static_cast<uint8_t>(FROM)) & splat16(0x0F));
    else
        return whole;
}

inline Bytes16 blend(Bytes16 mask, Bytes16 a, Bytes16 b) {
    return (a & mask) | (b & ~mask);
}

// The inverse of store_half_row for a whole row r: row r from the half rows at in. Loads reach
// up to 16 bytes past the pair of spans.
template <uint32_t D, uint32_t R> inline void load_row(SpanPairRows<D> &p, const uint8_t *in) {
    constexpr uint32_t H = (D - 1) / 2;
    // The bytes where the first span's row R and the second's start, or that they start in.
    constexpr uint32_t a = R * D / 2, b = (ROWS + R) * D / 2;
    [&]<uint32_t... G>(std::integer_sequence<uint32_t, G...>) {
        if constexpr (R % 2 == 0) {
            // Bytes 0 .. H - 1 from the first, byte H from both, the rest from the second's
            // bytes 1 on.
            ((p.groups[G][R] = blend(first_part<G, H, true>(), load16(in + a + 16 * G),
                                     load16(in + b - H + 16 * G))),
             ...);
        } else {
            // Byte c is nibbles 2 c - 1 and 2 c of a string that is the first span's row from
            // its first byte, then the second's: byte c from its high half of byte c and the low
            // half of byte c + 1.
            ((p.groups[G][R] =
                  high_to_low(blend(first_part<G, H + 1, false>(), load16(in + a + 16 * G),
                                    load16(in + b - H - 1 + 16 * G))) |
                  low_to_high(blend(first_part<G, H, false>(), load16(in + a + 1 + 16 * G),
                                    load16(in + b - H + 16 * G)))),
             ...);
        }
    }
    (std::make_integer_sequence<uint32_t, SpanPairRows<D>::GROUPS>{});
}

template <uint32_t D> inline void load_rows(SpanPairRows<D> &p, const uint8_t *in) {
    [&]<uint32_t... R>(std::integer_sequence<uint32_t, R...>) {
        (load_row<D, R>(p, in), ...);
    }
    (std::make_integer_sequence<uint32_t, ROWS>{});
}

// The pairs of spans at in decoded in order into data: 15 D bytes each, up to 16 bytes read past
// them; a pair of spans' data are written in groups of 16 codeword pairs, the last one's reaching
// into the next pair of spans'. Returns whether the decoder saw errors.
template <int RS_T, uint32_t D>
bool unweave_span_pairs(RsState<RS_T> &s, const uint8_t *in, uint8_t *data, uint32_t count) {
    constexpr uint32_t DATA = RsState<RS_T>::RS_DATA_NIBBLES, G = SpanPairRows<D>::GROUPS;
    // The syndromes read the rows a byte at a time: the next pair of spans' rows are loaded
    // while one pair of spans is decoded, so that those reads do not wait on the rows' stores.
    SpanPairRows<D> p[2];
    for (auto &rows : p)
        for (uint32_t g = 0; g < G; ++g)
            rows.groups[g][ROWS] = Bytes16{};
    if (count == 0)
        return false;
    load_rows<D>(p[0], in);
    bool seen = false;
    for (uint32_t n = 0; n < count; ++n, data += DATA * D) {
        if (n + 1 < count)
            load_rows<D>(p[(n + 1) % 2], in + (n + 1) * ROWS * D);
        const SpanPairRows<D> &rows = p[n % 2];
        for (uint32_t g = 0; g < G; ++g) {
            const auto *const base = reinterpret_cast<const uint8_t *>(rows.groups[g]);
            const auto column = [base](uint32_t c) { return base + c; };
            seen |= group_decode(s, rows.groups[g], column, 16, std::min(D - 16 * g, 16u),
                                 data + DATA * 16 * g);
        }
    }
    return seen;
}

template <int RS_T, uint32_t... I>
constexpr auto span_pair_weavers(std::integer_sequence<uint32_t, I...>) {
    using Weaver = void (*)(const RsState<RS_T> &, const uint8_t *, uint8_t *, uint32_t);
    return std::array<Weaver, sizeof...(I)>{&weave_span_pairs<RS_T, FIRST_DEPTH + 2 * I>...};
}

template <int RS_T, uint32_t... I>
constexpr auto span_pair_unweavers(std::integer_sequence<uint32_t, I...>) {
    using Unweaver = bool (*)(RsState<RS_T> &, const uint8_t *, uint8_t *, uint32_t);
    return std::array<Unweaver, sizeof...(I)>{&unweave_span_pairs<RS_T, FIRST_DEPTH + 2 * I>...};
}

} // namespace kf::span_pair_weave_detail

namespace kf {

// weave_span_pairs and unweave_span_pairs at the odd depths d from SPAN_PAIR_FIRST_DEPTH to 63,
// entry (d - SPAN_PAIR_FIRST_DEPTH) / 2.
inline constexpr uint16_t SPAN_PAIR_FIRST_DEPTH = span_pair_weave_detail::FIRST_DEPTH;
inline constexpr uint32_t SPAN_PAIR_DEPTHS = (63 - SPAN_PAIR_FIRST_DEPTH) / 2 + 1;
template <int RS_T>
inline constexpr auto SPAN_PAIR_WEAVERS = span_pair_weave_detail::span_pair_weavers<RS_T>(
    std::make_integer_sequence<uint32_t, SPAN_PAIR_DEPTHS>{});
template <int RS_T>
inline constexpr auto SPAN_PAIR_UNWEAVERS = span_pair_weave_detail::span_pair_unweavers<RS_T>(
    std::make_integer_sequence<uint32_t, SPAN_PAIR_DEPTHS>{});

} // namespace kf
