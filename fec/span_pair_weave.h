#pragma once
// A pair of spans at an odd depth D, coded and interleaved from its data bytes with the depth
// known at compile time. Its rows (fec/interleaver_odd.h) come from the data 16 codeword pairs at
// a time and stay in vectors. The output is the 30 half rows in order, the first span's rows
// and then the second's, each D nibbles from nibble k D on for half row k: it is stored half
// row by half row, each half row as the vectors of the bytes it ends (a byte that two half rows
// share belongs to the later one), each store overwriting what the one before wrote past its
// bytes.
#include "fec/pair_rows.h"

#include <array>
#include <utility>

namespace kf::span_pair_weave_detail {

constexpr uint32_t ROWS = 15;
constexpr uint32_t FIRST_DEPTH = 11;

// The rows of a pair of spans, 16 codeword pairs per group: groups[g][r] lane c holds byte r of
// the rows of pair 16 g + c, nibble r of its codewords 2 c (low half) and 2 c + 1.
template <uint32_t D> struct SpanPairRows {
    static constexpr uint32_t G = (D + 15) / 16;
    Bytes16 groups[G][16];
};

enum class Halves { Both, High, Low };

// Row r's bytes OFF .. OFF + 15 (OFF = -1: a zero byte, then bytes 0 .. 14), whole or with only
// their high halves (moved to the low halves) or their low halves (moved to the high halves).
// Zeros follow the row's last group.
template <uint32_t D, uint32_t R, int OFF, Halves halves = Halves::Both>
inline Bytes16 window(const SpanPairRows<D> &p) {
    constexpr uint32_t G = SpanPairRows<D>::G;
    const auto vector = [&](uint32_t g) {
        const Bytes16 v = p.groups[g][R];
        if constexpr (halves == Halves::High)
            return high_to_low(v);
        else if constexpr (halves == Halves::Low)
            return low_to_high(v);
        else
            return v;
    };
    if constexpr (OFF < 0)
        return lanes_up<-OFF>(vector(0));
    else if constexpr (OFF % 16 == 0)
        return vector(OFF / 16);
    else if constexpr (OFF / 16 + 1 == G)
        return lanes_down<OFF % 16>(vector(OFF / 16));
    else
        return bytes_from<OFF % 16>(vector(OFF / 16), vector(OFF / 16 + 1));
}

inline Bytes16 lane0_low() {
    const Bytes16 index = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return reinterpret_cast<Bytes16>(index == 0) & splat16(0x0F);
}

// Vector J of the bytes that half row K ends. As nibbles, the first span's row r is nibbles
// 0 .. D - 1 of row r, the second span's nibbles D .. 2 D - 1; with H = (D - 1) / 2, byte H of
// row r holds the last nibble of the first and the first nibble of the second. A half row that
// starts within a byte takes that byte's low half from the half row before.
template <uint32_t D, uint32_t K, uint32_t J> inline Bytes16 piece(const SpanPairRows<D> &p) {
    constexpr uint32_t H = (D - 1) / 2, r = K % ROWS;
    constexpr bool first = K < ROWS, odd = r % 2 == 1;
    constexpr int at = 16 * static_cast<int>(J);
    if constexpr (first && !odd) {
        return window<D, r, at>(p);
    } else if constexpr (first) {
        const Bytes16 v = window<D, r, at - 1, Halves::High>(p) | window<D, r, at, Halves::Low>(p);
        if constexpr (J > 0)
            return v;
        else
            return v | (window<D, r - 1, H>(p) & lane0_low());
    } else if constexpr (odd) {
        return window<D, r, H + at, Halves::High>(p) | window<D, r, H + 1 + at, Halves::Low>(p);
    } else {
        const Bytes16 v = window<D, r, H + at>(p);
        if constexpr (J > 0) {
            return v;
        } else {
            // The first span's last row ends in nibble D - 1 of row 14, the second span's rows
            // in nibble 2 D - 1 of theirs.
            Bytes16 before;
            if constexpr (r == 0)
                before = window<D, ROWS - 1, H>(p);
            else
                before = window<D, r - 1, static_cast<int>(D) - 1, Halves::High>(p);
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
// 15 bytes past them; up to 16 D + 16 bytes read past a pair of spans' data.
template <int RS_T, uint32_t D>
void weave_span_pairs(const RsState<RS_T> &s, const uint8_t *data, uint8_t *out, uint32_t count) {
    constexpr uint32_t DATA = RsState<RS_T>::RS_DATA_NIBBLES;
    SpanPairRows<D> p;
    for (uint32_t n = 0; n < count; ++n, data += DATA * D, out += ROWS * D) {
        for (uint32_t g = 0; g < SpanPairRows<D>::G; ++g)
            group_rows_from_data(s, data + DATA * 16 * g, p.groups[g]);
        [&]<uint32_t... K>(std::integer_sequence<uint32_t, K...>) {
            (store_half_row<D, K>(p, out), ...);
        }
        (std::make_integer_sequence<uint32_t, 2 * ROWS>{});
    }
}

template <int RS_T, uint32_t... I>
constexpr auto span_pair_weavers(std::integer_sequence<uint32_t, I...>) {
    using Weaver = void (*)(const RsState<RS_T> &, const uint8_t *, uint8_t *, uint32_t);
    return std::array<Weaver, sizeof...(I)>{&weave_span_pairs<RS_T, FIRST_DEPTH + 2 * I>...};
}

} // namespace kf::span_pair_weave_detail

namespace kf {

// weave_span_pairs at the odd depths from SPAN_PAIR_FIRST_DEPTH to 63, entry (d - that) / 2.
inline constexpr uint16_t SPAN_PAIR_FIRST_DEPTH = span_pair_weave_detail::FIRST_DEPTH;
template <int RS_T>
inline constexpr auto SPAN_PAIR_WEAVERS = span_pair_weave_detail::span_pair_weavers<RS_T>(
    std::make_integer_sequence<uint32_t, (63 - SPAN_PAIR_FIRST_DEPTH) / 2 + 1>{});

} // namespace kf
