#pragma once
// Encoding with interleaving, and de-interleaving with decoding, in one pass at an even depth d.
// A full span is d / 2 codeword pairs, and byte c of its output row r is byte r of pair c's rows
// (pair_rows.h): each pair's rows come straight from its data bytes, or go straight to
// them, and the span's rows are their transpose (rounds of byte interleaving where d / 2 is a
// power of two up to 16, else 16 x 16 transposes of 16 pairs at a time). The short last span
// holds columns of two lengths; it goes through the byte codec and its own column pair rows.
#include "fec/interleave/byte_zip.h"
#include "fec/interleave/pair_rows.h"
#include "platform/target_registers.h"
#include "rs/rs_byte_codec.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kf {

// Bytes past its input that either direction may read, and past its output that it may write:
// the last group of 16 pairs reads and writes in full even when fewer of its pairs are left.
inline constexpr uint32_t WEAVE_EVEN_ROOM = 256;

namespace weave_detail {

constexpr uint32_t ROWS = 15;
constexpr uint32_t MAX_ROW = 32; // pairs of a span at depth 64

// Full span, d / 2 = N pairs with N a power of two up to 16, on transmit: each pair's rows,
// then N rows per vector.
template <int RS_T, int N>
inline void weave_span_zip(const WeaveState<RS_T> &s, const uint8_t *data, uint8_t *out) {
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

// On receipt, 16 / N spans per group, whose rows are N-byte units of the group's rows, K = 16 / N
// rows per vector of a span.
template <int RS_T, int N>
inline bool unweave_spans_narrow(WeaveState<RS_T> &s, const uint8_t *in, uint8_t *data,
                                 uint32_t spans) {
    constexpr int K = 16 / N;
    Bytes16 rows[16];
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) {
        Bytes16 m[K];
#pragma GCC unroll 16
        for (int j = 0; j < K; ++j)
            m[j] = load16(in + ROWS * N * j + 16 * k);
        transpose_units<N>(m);
#pragma GCC unroll 16
        for (int j = 0; j < K; ++j)
            rows[K * k + j] = m[j];
    }
    const auto column = [in](uint32_t c) { return in + ROWS * N * (c / N) + c % N; };
    return group_decode(s, rows, column, N, N * spans, data);
}

// The narrow form of the same, for targets with eight vector registers: one span of N pairs,
// the rows of each pair from the span's N vectors, each pair decoded on its own.
template <int RS_T, int N>
inline bool unweave_span_unzip(WeaveState<RS_T> &s, const uint8_t *in, uint8_t *data) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    Bytes16 m[N];
#pragma GCC unroll 8
    for (int c = 0; c < N; ++c)
        m[c] = load16(in + 16 * c);
    unzip_rounds(m);
    bool seen = false;
#pragma GCC unroll 8
    for (int c = 0; c < N; ++c) {
        const RsPairPacked syn = pair_rows_syndromes(s, in + c, N);
        if (syn == 0) {
            pair_rows_data<RS_T>(m[c], data + D * c);
        } else {
            pair_rows_correct(s, syn, in + c, N, data + D * c);
            seen = true;
        }
    }
    return seen;
}

// A span of any even depth: groups of 16 columns, output row r of the span at out + r * row.
// The columns left over go first on transmit, so that the full groups overwrite what their
// rows put past them, and last on receipt, so that each pair's data overwrite what the pairs
// before put past theirs.
// ROW: the row length where it is known at compile time, else 0.
template <int RS_T, uint32_t ROW>
inline void weave_span_groups(const WeaveState<RS_T> &s, const uint8_t *data, uint8_t *out,
                              uint32_t row_length) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    const uint32_t row = ROW != 0 ? ROW : row_length;
    const uint32_t full = row / 16 * 16;
    const auto group = [&](uint32_t c0) {
        Bytes16 rows[16];
        group_rows_from_data(s, data + D * c0, rows);
#pragma GCC unroll 15
        for (uint32_t r = 0; r < ROWS; ++r)
            store16(out + r * row + c0, rows[r]);
    };
    if (full < row)
        group(full);
    for (uint32_t c0 = 0; c0 < full; c0 += 16)
        group(c0);
}

template <int RS_T, uint32_t ROW>
inline bool unweave_span_groups(WeaveState<RS_T> &s, const uint8_t *in, uint8_t *data,
                                uint32_t row_length) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    const uint32_t row = ROW != 0 ? ROW : row_length;
    bool seen = false;
    for (uint32_t c0 = 0; c0 < row; c0 += 16) {
        Bytes16 rows[16];
#pragma GCC unroll 15
        for (uint32_t r = 0; r < ROWS; ++r)
            rows[r] = load16(in + r * row + c0);
        rows[15] = Bytes16{};
        const auto column = [in, c0](uint32_t c) { return in + c0 + c; };
        const uint32_t count = row - c0 < 16 ? row - c0 : 16;
        seen |= group_decode(s, rows, column, row, count, data + D * c0);
    }
    return seen;
}

// Column pairs of the short last span, m nibbles (m = Q d + R, R even): pair c holds columns
// 2c and 2c + 1, of Q + 1 nibbles each for the first R / 2 pairs (long) and Q for the others;
// its L bytes follow those of the pairs before it.
struct ShortSpan {
    uint32_t row = 0;     // bytes of a full output row, d / 2
    uint32_t rows = 0;    // output rows, the last of them with the long pairs only
    uint32_t longs = 0;   // long pairs
    uint32_t columns = 0; // pairs with at least one nibble
    uint32_t q_rows = 0;
};

inline ShortSpan short_span(uint32_t m, uint32_t d) {
    ShortSpan span;
    span.row = d / 2;
    span.q_rows = m / d;
    span.longs = (m % d) / 2;
    span.rows = span.longs > 0 ? span.q_rows + 1 : span.q_rows;
    span.columns = span.q_rows > 0 ? span.row : span.longs;
    return span;
}

// Rows of count column pairs of L bytes each from in on, or back.
template <int L> void column_rows_run(const uint8_t *in, Bytes16 *columns, uint32_t count) {
    for (uint32_t c = 0; c < count; ++c)
        columns[c] = column_pair_rows<L>(in + L * c);
}
template <int L> void column_store_run(const Bytes16 *columns, uint8_t *out, uint32_t count) {
    for (uint32_t c = 0; c < count; ++c)
        column_pair_store<L>(columns[c], out + L * c);
}

using ColumnRowsRun = void (*)(const uint8_t *, Bytes16 *, uint32_t);
using ColumnStoreRun = void (*)(const Bytes16 *, uint8_t *, uint32_t);

template <int... L> constexpr auto column_rows_runs(std::integer_sequence<int, L...>) {
    return std::array<ColumnRowsRun, sizeof...(L)>{&column_rows_run<L + 1>...};
}
template <int... L> constexpr auto column_store_runs(std::integer_sequence<int, L...>) {
    return std::array<ColumnStoreRun, sizeof...(L)>{&column_store_run<L + 1>...};
}
inline constexpr auto COLUMN_ROWS = column_rows_runs(std::make_integer_sequence<int, 15>{});
inline constexpr auto COLUMN_STORE = column_store_runs(std::make_integer_sequence<int, 15>{});

// The column pairs of group g (pairs 16 g .. 16 g + 15) in runs of one length: run(first
// column of the run within the group, count, length, first byte of the run in the span).
template <typename Run> inline void for_each_run(const ShortSpan &span, uint32_t g, Run run) {
    const uint32_t begin = 16 * g, end = std::min(begin + 16, span.columns);
    const uint32_t long_length = span.q_rows + 1;
    if (begin < span.longs)
        run(0u, std::min(end, span.longs) - begin, long_length, begin * long_length);
    if (end > span.longs) {
        const uint32_t first = std::max(begin, span.longs);
        run(first - begin, end - first, span.q_rows,
            span.longs * long_length + (first - span.longs) * span.q_rows);
    }
}

// A short span of up to this many rows takes the transpose of eight rows, half the work.
constexpr uint32_t SHORT_SPAN_NARROW_ROWS = 8;

// The short span's coded bytes in to its output rows at out: the column pairs' rows,
// transposed 16 pairs at a time, and the rows stored in order, each one's spill overwritten by
// the next.
inline void weave_short_span(const uint8_t *in, uint8_t *out, const ShortSpan &span) {
    const uint32_t groups = (span.columns + 15) / 16;
    Bytes16 later[16];
    for (uint32_t g = 0; g < groups; ++g) {
        Bytes16 m[16];
        for_each_run(span, g, [&](uint32_t first, uint32_t count, uint32_t length, uint32_t base) {
            COLUMN_ROWS[length - 1](in + base, m + first, count);
        });
        // Lanes past the last pair only reach places past the span or overwritten.
        const uint32_t filled = std::min(span.columns - 16 * g, 16u);
        const Bytes16 last = m[filled - 1];
        for (uint32_t c = filled; c < 16; ++c)
            m[c] = last;
        if (span.rows <= SHORT_SPAN_NARROW_ROWS)
            transpose_to_rows8(m);
        else
            transpose16(m);
        if (groups == 1) {
            for (uint32_t r = 0; r < span.rows; ++r)
                store16(out + r * span.row, m[r]);
        } else if (g == 0) {
            for (uint32_t r = 0; r < 16; ++r)
                later[r] = m[r];
        } else {
            // Row r of the first group, then of the second.
            for (uint32_t r = 0; r < span.rows; ++r) {
                store16(out + r * span.row, later[r]);
                store16(out + r * span.row + 16, m[r]);
            }
        }
    }
}

inline void unweave_short_span(const uint8_t *in, uint8_t *out, const ShortSpan &span) {
    const uint32_t groups = (span.columns + 15) / 16;
    for (uint32_t g = 0; g < groups; ++g) {
        Bytes16 m[16];
        for (uint32_t r = 0; r < 16; ++r)
            m[r] = r < span.rows ? load16(in + r * span.row + 16 * g) : Bytes16{};
        if (span.rows <= SHORT_SPAN_NARROW_ROWS)
            transpose_from_rows8(m);
        else
            transpose16(m);
        for_each_run(span, g, [&](uint32_t first, uint32_t count, uint32_t length, uint32_t base) {
            COLUMN_STORE[length - 1](m + first, out + base, count);
        });
    }
}

// Short spans of a few bytes, a nibble at a time: the vector forms cost a transpose whatever the
// span holds.
constexpr uint32_t SHORT_SPAN_BYTE_LIMIT = 24;

inline void weave_short_span_bytes(const uint8_t *in, uint8_t *out, const ShortSpan &span) {
    const auto nibble = [in](uint32_t x) { return (in[x / 2] >> (4 * (x % 2))) & 0x0Fu; };
    uint32_t base = 0; // the pair's first nibble
    for (uint32_t c = 0; c < span.columns; ++c) {
        const uint32_t length = c < span.longs ? span.q_rows + 1 : span.q_rows;
        for (uint32_t q = 0; q < length; ++q)
            out[q * span.row + c] =
                static_cast<uint8_t>(nibble(base + q) | nibble(base + length + q) << 4);
        base += 2 * length;
    }
}

inline void unweave_short_span_bytes(const uint8_t *in, uint8_t *out, const ShortSpan &span) {
    uint32_t base = 0; // the pair's first byte
    for (uint32_t c = 0; c < span.columns; ++c) {
        const uint32_t length = c < span.longs ? span.q_rows + 1 : span.q_rows;
        // Nibble x of the pair: row x's low half for x < length, else row x - length's high.
        const auto nibble = [&](uint32_t x) -> uint32_t {
            return x < length ? in[x * span.row + c] & 0x0Fu : in[(x - length) * span.row + c] >> 4;
        };
        for (uint32_t k = 0; k < length; ++k)
            out[base + k] = static_cast<uint8_t>(nibble(2 * k) | nibble(2 * k + 1) << 4);
        base += length;
    }
}

} // namespace weave_detail

// The n data bytes at data, coded and interleaved at the even depth d (2 to 64) into out; returns
// the coded length. Reads and writes up to WEAVE_EVEN_ROOM bytes past the data and the coded
// frame.
template <int RS_T>
uint16_t weave_even(WeaveState<RS_T> &s, const uint8_t *data, uint8_t *out, uint16_t n,
                    uint16_t d) {
    using namespace weave_detail;
    constexpr uint32_t D = RsState<RS_T>::RS_DATA_NIBBLES;
    const uint32_t row = d / 2u;
    const uint32_t span_data = D * row, span_bytes = ROWS * row;
    // The short last span's coded bytes first, so that they are in the cache, not in flight,
    // when its permutation reads them.
    const uint32_t short_data = n % span_data, short_start = n - short_data;
    uint8_t coded[ROWS * MAX_ROW + 64];
    uint16_t short_length = 0;
    if (short_data > 0) {
        short_length =
            rs_encode_bytes(s, data + short_start, coded, static_cast<uint16_t>(short_data));
        std::memset(coded + short_length, 0, 16);
    }
    uint32_t taken = 0, written = 0;
    const auto zip = [&]<int N>() {
        for (; n - taken >= span_data; taken += span_data, written += span_bytes)
            weave_span_zip<RS_T, N>(s, data + taken, out + written);
    };
    switch (row) {
    case 1:
        zip.template operator()<1>();
        break;
    case 2:
        zip.template operator()<2>();
        break;
    case 4:
        zip.template operator()<4>();
        break;
    case 8:
        zip.template operator()<8>();
        break;
    case 16:
        zip.template operator()<16>();
        break;
    case 32:
        for (; n - taken >= span_data; taken += span_data, written += span_bytes)
            weave_span_groups<RS_T, 32>(s, data + taken, out + written, row);
        break;
    default:
        for (; n - taken >= span_data; taken += span_data, written += span_bytes)
            weave_span_groups<RS_T, 0>(s, data + taken, out + written, row);
        break;
    }
    if (short_data > 0) {
        const ShortSpan span = short_span(2u * short_length, d);
        if (short_length <= SHORT_SPAN_BYTE_LIMIT)
            weave_short_span_bytes(coded, out + written, span);
        else
            weave_short_span(coded, out + written, span);
        written += short_length;
    }
    return static_cast<uint16_t>(written);
}

// The r coded bytes at in, de-interleaved at the even depth d (2 to 64) and decoded into data;
// returns the data nibbles as rs_decode_bytes does and sets errors_seen. Reads and writes up to
// WEAVE_EVEN_ROOM bytes past the coded frame and the data.
// WIDE: depths 2, 4, 8 and 16 sixteen pairs at a time, where the target has the registers.
template <int RS_T, bool WIDE = platform::VECTOR_REGISTERS >= 16>
uint16_t unweave_even(WeaveState<RS_T> &s, const uint8_t *in, uint8_t *data, uint16_t r, uint16_t d,
                      int32_t &errors_seen) {
    using namespace weave_detail;
    constexpr uint32_t D = RsState<RS_T>::RS_DATA_NIBBLES;
    const uint32_t row = d / 2u;
    const uint32_t span_data = D * row, span_bytes = ROWS * row;
    // The short last span de-interleaved first, so that its bytes are in the cache, not in
    // flight, when the decoder reads them.
    const uint32_t short_length = r % span_bytes, short_start = r - short_length;
    uint8_t coded[ROWS * MAX_ROW + 64];
    if (short_length > 0) {
        const ShortSpan span = short_span(2u * short_length, d);
        if (short_length <= SHORT_SPAN_BYTE_LIMIT)
            unweave_short_span_bytes(in + short_start, coded, span);
        else
            unweave_short_span(in + short_start, coded, span);
    }
    uint32_t taken = 0, written = 0;
    bool seen = false;
    const auto narrow = [&]<int N>() {
        if constexpr (WIDE) {
            while (r - taken >= span_bytes) {
                const uint32_t spans = std::min<uint32_t>((r - taken) / span_bytes, 16 / N);
                seen |= unweave_spans_narrow<RS_T, N>(s, in + taken, data + written, spans);
                taken += spans * span_bytes;
                written += spans * span_data;
            }
        } else {
            for (; r - taken >= span_bytes; taken += span_bytes, written += span_data)
                seen |= unweave_span_unzip<RS_T, N>(s, in + taken, data + written);
        }
    };
    switch (row) {
    case 1:
        narrow.template operator()<1>();
        break;
    case 2:
        narrow.template operator()<2>();
        break;
    case 4:
        narrow.template operator()<4>();
        break;
    case 8:
        narrow.template operator()<8>();
        break;
    case 16:
        for (; r - taken >= span_bytes; taken += span_bytes, written += span_data)
            seen |= unweave_span_groups<RS_T, 16>(s, in + taken, data + written, row);
        break;
    case 32:
        for (; r - taken >= span_bytes; taken += span_bytes, written += span_data)
            seen |= unweave_span_groups<RS_T, 32>(s, in + taken, data + written, row);
        break;
    default:
        for (; r - taken >= span_bytes; taken += span_bytes, written += span_data)
            seen |= unweave_span_groups<RS_T, 0>(s, in + taken, data + written, row);
        break;
    }
    uint16_t tail = 0;
    if (short_length > 0) {
        int32_t tail_seen = 0;
        tail = rs_decode_bytes(s, coded, data + written, static_cast<uint16_t>(short_length),
                               tail_seen);
        seen |= tail_seen != 0;
    }
    errors_seen = seen ? 1 : 0;
    return static_cast<uint16_t>(2 * written + tail);
}

} // namespace kf
