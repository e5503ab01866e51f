#pragma once
// Encoding with interleaving, and de-interleaving with decoding, in one pass at an even depth d.
// A full span is d / 2 codeword pairs, and byte c of its output row r is byte r of pair c's rows
// (fec/pair_rows.h): each pair's rows come straight from its data bytes, or go straight to
// them, and the span's rows are their transpose (rounds of byte interleaving where d / 2 is a
// power of two up to 16, else 16 x 16 transposes of 16 pairs at a time). The short last span
// holds columns of two lengths; it goes through the byte codec and its own column pair rows.
#include "fec/pair_rows.h"
#include "rs/rs_byte_codec.h"

#include <array>
#include <utility>

namespace kf {

// Bytes past the coded frame that the transmit direction may write, and past the received
// frame that the receive direction may read; the decoded data get as many after them.
inline constexpr uint32_t WEAVE_EVEN_ROOM = 64;

namespace weave_detail {

constexpr uint32_t ROWS = 15;
constexpr uint32_t MAX_ROW = 32; // pairs of a span at depth 64

// Row vectors of up to 16 columns: m[c] holds column c's rows, out row r starts at
// out + r * row. Rows of 16 bytes are stored: what they put past the columns is overwritten by
// the columns stored after them or lies past the span.
inline void store_column_rows(Bytes16 (&m)[16], uint8_t *out, uint32_t row, uint32_t rows) {
    transpose16(m);
    for (uint32_t r = 0; r < rows; ++r)
        store16(out + r * row, m[r]);
}

inline void load_column_rows(const uint8_t *in, uint32_t row, uint32_t rows, Bytes16 (&m)[16]) {
    for (uint32_t r = 0; r < 16; ++r)
        m[r] = r < rows ? load16(in + r * row) : Bytes16{};
    transpose16(m);
}

// Full span, d / 2 = N pairs, N a power of two up to 16: the rows are N vectors in a row.
template <int RS_T, int N>
inline void weave_span_zip(const RsState<RS_T> &s, const uint8_t *data, uint8_t *out) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    Bytes16 m[N];
#pragma GCC unroll 16
    for (int c = 0; c < N; ++c)
        m[c] = pair_rows_from_data(s, data + D * c);
    zip_rounds(m);
#pragma GCC unroll 16
    for (int c = 0; c < N; ++c)
        store16(out + 16 * c, m[c]);
}

template <int RS_T, int N>
inline bool unweave_span_zip(RsState<RS_T> &s, const uint8_t *in, uint8_t *data) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    Bytes16 m[N];
#pragma GCC unroll 16
    for (int c = 0; c < N; ++c)
        m[c] = load16(in + 16 * c);
    unzip_rounds(m);
    bool seen = false;
#pragma GCC unroll 16
    for (int c = 0; c < N; ++c)
        seen |= pair_rows_decode(s, m[c], in + c, N, data + D * c);
    return seen;
}

// Full span of any even depth: groups of 16 columns; the columns left over go first, so that
// the full groups overwrite what their rows put past them.
template <int RS_T>
inline void weave_span_groups(const RsState<RS_T> &s, const uint8_t *data, uint8_t *out,
                              uint32_t row) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    const uint32_t full = row / 16 * 16;
    Bytes16 m[16];
    if (full < row) {
        for (uint32_t c = 0; c < 16; ++c)
            m[c] = full + c < row ? pair_rows_from_data(s, data + D * (full + c)) : Bytes16{};
        store_column_rows(m, out + full, row, ROWS);
    }
    for (uint32_t c0 = 0; c0 < full; c0 += 16) {
#pragma GCC unroll 16
        for (uint32_t c = 0; c < 16; ++c)
            m[c] = pair_rows_from_data(s, data + D * (c0 + c));
        store_column_rows(m, out + c0, row, ROWS);
    }
}

// The inverse, groups in order, so that each pair's data overwrite what the one before put
// past its own.
template <int RS_T>
inline bool unweave_span_groups(RsState<RS_T> &s, const uint8_t *in, uint8_t *data, uint32_t row) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    bool seen = false;
    for (uint32_t c0 = 0; c0 < row; c0 += 16) {
        Bytes16 m[16];
        load_column_rows(in + c0, row, ROWS, m);
        const uint32_t columns = row - c0 < 16 ? row - c0 : 16;
        for (uint32_t c = 0; c < columns; ++c)
            seen |= pair_rows_decode(s, m[c], in + c0 + c, row, data + D * (c0 + c));
    }
    return seen;
}

// Column pairs of the short last span, m nibbles (m = Q d + R, R even): pair c holds columns
// 2c and 2c + 1, Q + 1 nibbles each when 2c < R, else Q; its L bytes start at base[c].
struct ShortSpan {
    uint32_t row = 0, columns = 0, rows = 0;
    uint8_t length[MAX_ROW] = {};
    uint16_t base[MAX_ROW] = {};
};

inline ShortSpan short_span(uint32_t m, uint32_t d) {
    ShortSpan span;
    span.row = d / 2;
    const uint32_t q_rows = m / d, r_long = m % d;
    span.rows = r_long > 0 ? q_rows + 1 : q_rows;
    uint32_t base = 0;
    for (uint32_t c = 0; c < span.row && base < m / 2; ++c) {
        const uint32_t length = 2 * c < r_long ? q_rows + 1 : q_rows;
        span.length[c] = static_cast<uint8_t>(length);
        span.base[c] = static_cast<uint16_t>(base);
        base += length;
        span.columns = c + 1;
    }
    return span;
}

template <int L> Bytes16 column_rows_of(const uint8_t *p) {
    return column_pair_rows<L>(p);
}
template <int L> void column_store_of(Bytes16 rows, uint8_t *p) {
    column_pair_store<L>(rows, p);
}

using ColumnRows = Bytes16 (*)(const uint8_t *);
using ColumnStore = void (*)(Bytes16, uint8_t *);

template <int... L> constexpr auto column_rows_table(std::integer_sequence<int, L...>) {
    return std::array<ColumnRows, sizeof...(L)>{&column_rows_of<L + 1>...};
}
template <int... L> constexpr auto column_store_table(std::integer_sequence<int, L...>) {
    return std::array<ColumnStore, sizeof...(L)>{&column_store_of<L + 1>...};
}
inline constexpr auto COLUMN_ROWS = column_rows_table(std::make_integer_sequence<int, 15>{});
inline constexpr auto COLUMN_STORE = column_store_table(std::make_integer_sequence<int, 15>{});

// The short span's coded bytes in to its output rows out, and back.
inline void weave_short_span(const uint8_t *in, uint8_t *out, const ShortSpan &span) {
    const uint32_t full = span.columns / 16 * 16;
    Bytes16 m[16];
    const auto group = [&](uint32_t c0, uint32_t columns) {
        for (uint32_t c = 0; c < 16; ++c)
            m[c] = c < columns ? COLUMN_ROWS[span.length[c0 + c] - 1u](in + span.base[c0 + c])
                               : Bytes16{};
        store_column_rows(m, out + c0, span.row, span.rows);
    };
    if (full < span.columns)
        group(full, span.columns - full);
    for (uint32_t c0 = 0; c0 < full; c0 += 16)
        group(c0, 16);
}

inline void unweave_short_span(const uint8_t *in, uint8_t *out, const ShortSpan &span) {
    for (uint32_t c0 = 0; c0 < span.columns; c0 += 16) {
        Bytes16 m[16];
        load_column_rows(in + c0, span.row, span.rows, m);
        const uint32_t columns = span.columns - c0 < 16 ? span.columns - c0 : 16;
        for (uint32_t c = 0; c < columns; ++c)
            COLUMN_STORE[span.length[c0 + c] - 1u](m[c], out + span.base[c0 + c]);
    }
}

} // namespace weave_detail

// The n data bytes at data, coded and interleaved at the even depth d (2 to 64) into out; returns
// the coded length. Reads up to 16 bytes past the data and writes up to WEAVE_EVEN_ROOM bytes
// past the coded frame.
template <int RS_T>
uint16_t weave_even(RsState<RS_T> &s, const uint8_t *data, uint8_t *out, uint16_t n, uint16_t d) {
    using namespace weave_detail;
    constexpr uint32_t D = RsState<RS_T>::RS_DATA_NIBBLES;
    const uint32_t row = d / 2u;
    const uint32_t span_data = D * row, span_bytes = ROWS * row;
    uint32_t taken = 0, written = 0;
    for (; n - taken >= span_data; taken += span_data, written += span_bytes) {
        switch (row) {
        case 1:
            weave_span_zip<RS_T, 1>(s, data + taken, out + written);
            break;
        case 2:
            weave_span_zip<RS_T, 2>(s, data + taken, out + written);
            break;
        case 4:
            weave_span_zip<RS_T, 4>(s, data + taken, out + written);
            break;
        case 8:
            weave_span_zip<RS_T, 8>(s, data + taken, out + written);
            break;
        case 16:
            weave_span_zip<RS_T, 16>(s, data + taken, out + written);
            break;
        default:
            weave_span_groups(s, data + taken, out + written, row);
            break;
        }
    }
    if (taken < n) {
        uint8_t coded[ROWS * MAX_ROW + WEAVE_EVEN_ROOM];
        const uint16_t length =
            rs_encode_bytes(s, data + taken, coded, static_cast<uint16_t>(n - taken));
        std::memset(coded + length, 0, 16);
        weave_short_span(coded, out + written, short_span(2u * length, d));
        written += length;
    }
    return static_cast<uint16_t>(written);
}

// The r coded bytes at in, de-interleaved at the even depth d (2 to 64) and decoded into data;
// returns the data nibbles as rs_decode_bytes does and sets errors_seen. Reads up to
// WEAVE_EVEN_ROOM bytes past the coded frame and writes up to 16 past the data.
template <int RS_T>
uint16_t unweave_even(RsState<RS_T> &s, const uint8_t *in, uint8_t *data, uint16_t r, uint16_t d,
                      int32_t &errors_seen) {
    using namespace weave_detail;
    constexpr uint32_t D = RsState<RS_T>::RS_DATA_NIBBLES;
    const uint32_t row = d / 2u;
    const uint32_t span_data = D * row, span_bytes = ROWS * row;
    uint32_t taken = 0, written = 0;
    bool seen = false;
    for (; r - taken >= span_bytes; taken += span_bytes, written += span_data) {
        switch (row) {
        case 1:
            seen |= unweave_span_zip<RS_T, 1>(s, in + taken, data + written);
            break;
        case 2:
            seen |= unweave_span_zip<RS_T, 2>(s, in + taken, data + written);
            break;
        case 4:
            seen |= unweave_span_zip<RS_T, 4>(s, in + taken, data + written);
            break;
        case 8:
            seen |= unweave_span_zip<RS_T, 8>(s, in + taken, data + written);
            break;
        case 16:
            seen |= unweave_span_zip<RS_T, 16>(s, in + taken, data + written);
            break;
        default:
            seen |= unweave_span_groups(s, in + taken, data + written, row);
            break;
        }
    }
    uint16_t tail = 0;
    if (taken < r) {
        uint8_t coded[ROWS * MAX_ROW + WEAVE_EVEN_ROOM];
        const auto length = static_cast<uint16_t>(r - taken);
        unweave_short_span(in + taken, coded, short_span(2u * length, d));
        int32_t tail_seen = 0;
        tail = rs_decode_bytes(s, coded, data + written, length, tail_seen);
        seen |= tail_seen != 0;
    }
    errors_seen = seen ? 1 : 0;
    return static_cast<uint16_t>(2 * written + tail);
}

} // namespace kf
