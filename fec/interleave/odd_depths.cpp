// The interleaver on packed bytes at the odd depths 3 to 63. Spans of 15 d nibbles end between
// two bytes, two spans on a byte: whole pairs of spans go 16 at a time with the depth known at
// compile time at depths 3, 5 and 7 (permute_units, from four of them on), a chunk of codeword
// pairs at a time through their rows from depth 9 (permute_span_pairs), and what follows them
// through the split form (permute_odd_chunk), whose short last span of up to 8 rows takes the
// narrow transpose.
#include "fec/interleave/interleaver.h"
#include "fec/interleave/pair_group.h"

#include <cstring>
#include <utility>

namespace kf {
namespace {

using Way = InterleaveWay;

// The split form, for what follows the whole pairs of spans: the nibbles split into one per
// byte, each span permuted as a byte matrix (d columns of up to 15 bytes against up to 15 rows of
// d bytes, 16 columns at a time through the transpose) and merged again.
constexpr uint32_t ODD_MAX_NIBBLES = 2 * INTERLEAVE_ROW_NIBBLES * INTERLEAVE_MAX_DEPTH;
// Room after the nibbles for the column groups' loads and stores, which reach up to d + 16
// bytes past a span.
constexpr uint32_t ODD_PAD = INTERLEAVE_MAX_DEPTH + 2 * 16;

// The n nibbles of the n / 2 bytes at in, one per byte.
inline void split_bytes(const uint8_t *in, uint8_t *out, uint32_t n) {
    const uint32_t bytes = n / 2;
    uint32_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        Bytes16 first, second;
        split_vector(load16(in + k), first, second);
        store16(out + 2 * k, first);
        store16(out + 2 * k + 16, second);
    }
    for (; k < bytes; ++k) {
        out[2 * k] = in[k] & 0x0Fu;
        out[2 * k + 1] = static_cast<uint8_t>(in[k] >> 4);
    }
}

// The inverse: n nibbles, one per byte at in, as n / 2 bytes at out.
inline void merge_bytes(const uint8_t *in, uint8_t *out, uint32_t n) {
    const uint32_t bytes = n / 2;
    uint32_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        store16(out + k, merge_vectors(load16(in + 2 * k), load16(in + 2 * k + 16)));
    }
    for (; k < bytes; ++k)
        out[k] = static_cast<uint8_t>(in[2 * k] | in[2 * k + 1] << 4);
}

// Short spans of at most this many rows go through the narrow transpose.
constexpr uint32_t NARROW_ROWS = 8;

// Column groups narrower than this go a byte at a time.
constexpr uint32_t COLUMN_GROUP_MIN = 4;

// One span of m nibbles, one per byte (m = Q d + R; column j holds L = Q + 1 nibbles when j < R,
// else Q, from input nibble j Q + min(j, R) on): out[q d + j] = nibble q of column j, or the
// inverse. Groups of 16 columns through the transpose, each column from its own start; the
// columns past the last whole group also through the transpose, with zeros for the missing
// columns, where there are COLUMN_GROUP_MIN or more, else a byte at a time. Reads and writes up
// to d + 16 bytes past the span, which later spans overwrite; the interleaving stores of the
// last group reach into the next rows' first columns and go first, the de-interleaving stores
// of a column into the next columns and go in order.
// D: the depth where it is known at compile time, else 0; FULL: m = 15 d.
template <Way way, uint32_t D, bool FULL, bool NARROW = false>
void permute_odd_columns(const uint8_t *in, uint8_t *out, uint32_t m, uint32_t depth) {
    const uint32_t d = D != 0 ? D : depth;
    const uint32_t q_rows = FULL ? INTERLEAVE_ROW_NIBBLES : m / d, r_long = FULL ? 0 : m % d;
    const uint32_t height = q_rows + (r_long != 0 ? 1 : 0);
    const auto start = [&](uint32_t j) { return j * q_rows + (j < r_long ? j : r_long); };
    const uint32_t full = d / GROUP_PAIRS * GROUP_PAIRS, rest = d - full;
    // Columns j0 .. j0 + n - 1 (n <= 16) through the transpose; the rows stored unrolled, so
    // that the vectors stay in registers.
    const auto wide_group = [&](uint32_t j0, uint32_t n) {
        Bytes16 v[16];
        if constexpr (way == Way::Interleave) {
#pragma GCC unroll 16
            for (uint32_t k = 0; k < 16; ++k)
                v[k] = k < n ? load16(in + start(j0 + k)) : Bytes16{};
            transpose16(v);
#pragma GCC unroll 15
            for (uint32_t q = 0; q < INTERLEAVE_ROW_NIBBLES; ++q)
                if (q < height)
                    store16(out + q * d + j0, v[q]);
        } else {
            for (uint32_t q = 0; q < 16; ++q)
                v[q] = q < height ? load16(in + q * d + j0) : Bytes16{};
            transpose16(v);
#pragma GCC unroll 16
            for (uint32_t k = 0; k < 16; ++k)
                if (k < n)
                    store16(out + start(j0 + k), v[k]);
        }
    };
    // The same for a short span of up to NARROW_ROWS rows: 8-byte pieces of the columns through
    // the narrow transpose.
    const auto narrow_group = [&](uint32_t j0, uint32_t n) {
        Bytes16 v[NARROW_ROWS];
        if constexpr (way == Way::Interleave) {
            // Lanes past the group's columns land past the span's end or on the next row's
            // first columns, which later stores overwrite: any bytes of the span serve.
            const auto column = [&](uint32_t k) { return load8(in + start(k < n ? j0 + k : j0)); };
#pragma GCC unroll 8
            for (uint32_t i = 0; i < NARROW_ROWS; ++i)
                v[i] = interleave_low(column(i), column(i + 8));
            interleave_rounds8<3>(v);
#pragma GCC unroll 8
            for (uint32_t q = 0; q < NARROW_ROWS; ++q)
                if (q < height)
                    store16(out + q * d + j0, v[q]);
        } else {
#pragma GCC unroll 8
            for (uint32_t q = 0; q < NARROW_ROWS; ++q)
                v[q] = q < height ? load16(in + q * d + j0) : Bytes16{};
            interleave_rounds8<4>(v);
#pragma GCC unroll 16
            for (uint32_t k = 0; k < 16; ++k)
                if (k < n)
                    store8(out + start(j0 + k),
                           k < 8 ? even_bytes(v[k], Bytes16{}) : odd_bytes(v[k - 8], Bytes16{}));
        }
    };
    const auto group = [&](uint32_t j0, uint32_t n) {
        if constexpr (NARROW)
            narrow_group(j0, n);
        else
            wide_group(j0, n);
    };
    const bool rest_grouped = rest >= COLUMN_GROUP_MIN;
    if (way == Way::Interleave && rest_grouped)
        group(full, rest);
    for (uint32_t j = 0; j < full; j += GROUP_PAIRS)
        group(j, GROUP_PAIRS);
    if (way == Way::Deinterleave && rest_grouped)
        group(full, rest);
    if (!rest_grouped) {
        for (uint32_t j = full; j < d; ++j) {
            const uint32_t from = start(j), length = j < r_long ? q_rows + 1 : q_rows;
            const auto column = [&](uint32_t q) {
                if constexpr (way == Way::Interleave)
                    out[q * d + j] = in[from + q];
                else
                    out[from + q] = in[q * d + j];
            };
#pragma GCC unroll 15
            for (uint32_t q = 0; q < length; ++q)
                column(q);
        }
    }
}

// n nibbles (n even) from the start of a span on: full spans, then the short last one, whose
// codeword j holds Q + 1 nibbles when j < R (m = Q d + R), else Q.
template <Way way, uint32_t D>
void permute_odd_chunk(const uint8_t *src, uint8_t *dst, uint32_t n, uint32_t depth) {
    const uint32_t d = D != 0 ? D : depth;
    uint8_t in[ODD_MAX_NIBBLES + ODD_PAD];
    uint8_t out[ODD_MAX_NIBBLES + ODD_PAD];
    split_bytes(src, in, n);
    // Groups that reach past the nibbles read zeros.
    for (uint32_t k = 0; k < ODD_PAD; k += 16)
        store16(in + n + k, Bytes16{});
    const uint32_t span = INTERLEAVE_ROW_NIBBLES * d;
    uint32_t done = 0;
    for (; n - done >= span; done += span)
        permute_odd_columns<way, D, true>(in + done, out + done, span, d);
    if (done < n) {
        if (D == 0 && n - done <= NARROW_ROWS * d)
            permute_odd_columns<way, D, false, true>(in + done, out + done, n - done, d);
        else
            permute_odd_columns<way, D, false>(in + done, out + done, n - done, d);
    }
    merge_bytes(out, dst, n);
}

// Whole pairs of spans as packed bytes. The 2 d codewords of a pair of spans are d codeword pairs
// of 15 bytes, and byte k of row r of their pair rows holds nibble r of codewords 2 k and 2 k + 1:
// row r, as a nibble string, is row r of the first span (its first d nibbles) followed by row r
// of the second. The codeword pairs of a chunk of such pairs of spans go through the transpose
// into rows that run across the chunk, and the halves of the rows are copied to their places: a
// byte copy where r is even, a copy a nibble off where r is odd, and one byte composed from two
// rows where two rows of the output meet within a byte.
constexpr uint32_t CHUNK_PAIRS = 128; // codeword pairs of a chunk at most
// Room after a chunk's columns in each row for the 16-byte loads and stores of the copies.
constexpr uint32_t ROW_ROOM = 48;
constexpr uint32_t ROW_STRIDE = CHUNK_PAIRS + ROW_ROOM;
constexpr uint32_t ROWS = INTERLEAVE_ROW_NIBBLES;
// The largest output of a pair of spans, with room for the stores that reach past it.
constexpr uint32_t SPAN_PAIR_ROOM = ROWS * INTERLEAVE_MAX_DEPTH + 2 * 16;

// The 16 bytes from src (SHIFT: byte i from the high half of src[i] and the low half of
// src[i + 1]).
template <bool SHIFT> inline Bytes16 run16(const uint8_t *src) {
    if constexpr (SHIFT)
        return high_to_low(load16(src)) | low_to_high(load16(src + 1));
    else
        return load16(src);
}

// Half a row, at most 31 bytes (two vectors when two), from src to dst; the stores reach up to
// 16 bytes past it.
template <bool SHIFT> inline void copy_half(const uint8_t *src, uint8_t *dst, bool two) {
    store16(dst, run16<SHIFT>(src));
    if (two)
        store16(dst + 16, run16<SHIFT>(src + 16));
}

// rows (ROWS rows of ROW_STRIDE bytes) from the g codeword pairs at in, or the inverse.
template <Way way> void chunk_rows(const uint8_t *in, uint8_t *out, uint8_t *rows, uint32_t g) {
    for (uint32_t c = 0; c < g; c += GROUP_PAIRS) {
        Bytes16 v[ROWS];
        const bool whole = c + GROUP_PAIRS <= g;
        // A group cut short goes through a buffer of its own: nothing past the pairs is read or
        // written.
        uint8_t part[GROUP_PAIRS * PAIR_BYTES];
        if constexpr (way == Way::Interleave) {
            if (!whole) {
                std::memset(part, 0, sizeof part);
                std::memcpy(part, in + PAIR_BYTES * c, PAIR_BYTES * (g - c));
            }
            interleave_group(whole ? in + PAIR_BYTES * c : part, v);
#pragma GCC unroll 15
            for (uint32_t r = 0; r < ROWS; ++r)
                store16(rows + r * ROW_STRIDE + c, v[r]);
        } else {
#pragma GCC unroll 15
            for (uint32_t r = 0; r < ROWS; ++r)
                v[r] = load16(rows + r * ROW_STRIDE + c);
            deinterleave_group(v, whole ? out + PAIR_BYTES * c : part);
            if (!whole)
                std::memcpy(out + PAIR_BYTES * c, part, PAIR_BYTES * (g - c));
        }
    }
}

// The output of one pair of spans at out from its rows (its d columns of each row at rows), or
// its rows from the output at in. Row r's first half goes to nibble r d, its second to nibble
// (15 + r) d; rows 2 s and 2 s + 1 share byte s d + h of the first halves (h = d / 2), rows
// 2 s + 1 and 2 s + 2 byte (8 + s) d + h of the second, and row 14's first half ends in the byte
// where row 0's second half starts. Stores reach up to 16 bytes past the output (or the columns);
// loads up to 17.
template <Way way, uint32_t D>
void span_pair_halves(const uint8_t *in, uint8_t *out, uint8_t *rows, uint32_t depth) {
    const uint32_t d = D != 0 ? D : depth, h = d / 2, second = 7 * d + h + 1;
    const bool two = h >= 16;
    constexpr uint32_t S = ROW_STRIDE;
    if constexpr (way == Way::Interleave) {
        uint8_t *o = out;
        const uint8_t *row = rows;
        for (uint32_t s = 0; s < 7; ++s, o += d, row += 2 * S) {
            copy_half<false>(row, o, two);
            o[h] = static_cast<uint8_t>((row[h] & 0x0Fu) | row[S] << 4);
            copy_half<true>(row + S, o + h + 1, two);
        }
        copy_half<false>(row, o, two);
        o[h] = static_cast<uint8_t>((row[h] & 0x0Fu) | (rows[h] & 0xF0u));
        o = out + second;
        row = rows;
        for (uint32_t s = 0; s < 7; ++s, o += d, row += 2 * S) {
            copy_half<false>(row + h + 1, o, two);
            copy_half<true>(row + S + h, o + h, two);
            o[2 * h] = static_cast<uint8_t>(row[S + d - 1] >> 4 | (row[2 * S + h] & 0xF0u));
        }
        copy_half<false>(row + h + 1, o, two);
    } else {
        const uint8_t *a = in, *b = in + second;
        uint8_t *row = rows;
        for (uint32_t s = 0; s < 8; ++s, a += d, b += d, row += 2 * S) {
            copy_half<false>(a, row, two);
            row[h] = static_cast<uint8_t>((a[h] & 0x0Fu) | (b[-1] & 0xF0u));
            copy_half<false>(b, row + h + 1, two);
            if (s == 7)
                break;
            uint8_t *odd = row + S;
            copy_half<true>(a + h, odd, two);
            odd[h] = static_cast<uint8_t>(a[2 * h] >> 4 | b[h] << 4);
            copy_half<true>(b + h, odd + h + 1, two);
        }
    }
}

// The whole pairs of spans of the count nibbles; returns the nibbles they hold.
template <Way way, uint32_t D>
uint32_t permute_span_pairs(const uint8_t *src, uint8_t *dst, uint32_t count, uint32_t depth) {
    const uint32_t d = D != 0 ? D : depth;
    const uint32_t pair_bytes = INTERLEAVE_ROW_NIBBLES * d, pairs = count / (2 * pair_bytes);
    const uint32_t per_chunk = CHUNK_PAIRS / d, end = count / 2;
    uint8_t rows[ROWS * ROW_STRIDE];
    for (uint32_t p = 0; p < pairs; p += per_chunk) {
        const uint32_t k = pairs - p < per_chunk ? pairs - p : per_chunk, g = d * k;
        const uint32_t at = p * pair_bytes;
        // The columns after the chunk's, which the copies and the group cut short read.
        for (uint32_t r = 0; r < ROWS; ++r)
            std::memset(rows + r * ROW_STRIDE + g, 0, ROW_ROOM);
        if constexpr (way == Way::Interleave) {
            chunk_rows<way>(src + at, nullptr, rows, g);
            for (uint32_t j = 0; j < k; ++j) {
                uint8_t *out = dst + at + j * pair_bytes;
                if (end - (at + j * pair_bytes) >= pair_bytes + 16) {
                    span_pair_halves<way, D>(nullptr, out, rows + j * d, d);
                } else {
                    // The last pair of spans of the buffer: its stores would reach past it.
                    uint8_t last[SPAN_PAIR_ROOM];
                    span_pair_halves<way, D>(nullptr, last, rows + j * d, d);
                    std::memcpy(out, last, pair_bytes);
                }
            }
        } else {
            for (uint32_t j = 0; j < k; ++j) {
                const uint8_t *in = src + at + j * pair_bytes;
                if (end - (at + j * pair_bytes) >= pair_bytes + 32) {
                    span_pair_halves<way, D>(in, nullptr, rows + j * d, d);
                } else {
                    // The last pair of spans of the buffer: its loads would reach past it.
                    uint8_t last[SPAN_PAIR_ROOM] = {};
                    std::memcpy(last, in, pair_bytes);
                    span_pair_halves<way, D>(last, nullptr, rows + j * d, d);
                }
            }
            chunk_rows<way>(nullptr, dst + at, rows, g);
        }
    }
    return pairs * 2 * pair_bytes;
}

// Small depths: pairs of spans of 15 D bytes, 16 at a time, one per lane. The transpose gives
// vector b = byte b of every pair of spans, each output byte is two nibbles of those vectors
// (both at places known at compile time) and the transpose back gives the pairs of spans.

// The nibble of a pair of spans that output nibble p takes.
template <Way way, uint32_t D> constexpr uint32_t unit_source(uint32_t p) {
    constexpr uint32_t span = INTERLEAVE_ROW_NIBBLES * D;
    const uint32_t base = p < span ? 0 : span, x = p - base;
    if constexpr (way == Way::Interleave)
        return base + INTERLEAVE_ROW_NIBBLES * (x % D) + x / D;
    else
        return base + D * (x % INTERLEAVE_ROW_NIBBLES) + x / INTERLEAVE_ROW_NIBBLES;
}

template <Way way, uint32_t D, uint32_t I> inline Bytes16 unit_byte(const Bytes16 *v) {
    constexpr uint32_t low = unit_source<way, D>(2 * I), high = unit_source<way, D>(2 * I + 1);
    const Bytes16 a = low % 2 == 0 ? v[low / 2] & splat16(0x0F) : high_to_low(v[low / 2]);
    const Bytes16 b = high % 2 == 0 ? low_to_high(v[high / 2]) : v[high / 2] & splat16(0xF0);
    return a | b;
}

template <Way way, uint32_t D, uint32_t... I>
inline void unit_bytes(const Bytes16 *v, Bytes16 *w, std::integer_sequence<uint32_t, I...>) {
    ((w[I] = unit_byte<way, D, I>(v)), ...);
}

template <uint32_t D> struct UnitShape {
    static constexpr uint32_t bytes = INTERLEAVE_ROW_NIBBLES * D, blocks = (bytes + 15) / 16;
};

// The n (up to 16) pairs of spans at in, transposed: v[16 c + b] lane L holds byte 16 c + b of
// pair of spans L. Up to 15 bytes past the last one are read. The loads and the stores below
// do not depend on the direction: one copy of each per depth serves both.
template <uint32_t D> [[gnu::noinline]] void units_load(const uint8_t *in, uint32_t n, Bytes16 *v) {
    using S = UnitShape<D>;
#pragma GCC unroll 1
    for (uint32_t c = 0; c < S::blocks; ++c) {
        Bytes16 *m = v + 16 * c;
#pragma GCC unroll 16
        for (uint32_t k = 0; k < 16; ++k)
            m[k] = k < n ? load16(in + S::bytes * k + 16 * c) : Bytes16{};
        transpose16(*reinterpret_cast<Bytes16(*)[16]>(m));
    }
}

// The inverse, from w's first S::bytes vectors (the others are cleared): the n pairs of spans
// stored at out, nothing past the last one written.
template <uint32_t D> [[gnu::noinline]] void units_store(Bytes16 *w, uint8_t *out, uint32_t n) {
    using S = UnitShape<D>;
    for (uint32_t i = S::bytes; i < 16 * S::blocks; ++i)
        w[i] = Bytes16{};
#pragma GCC unroll 1
    for (uint32_t c = 0; c < S::blocks; ++c)
        transpose16(*reinterpret_cast<Bytes16(*)[16]>(w + 16 * c));
    // Each pair of spans' last store reaches into the next, which overwrites it; the last
    // one's is cut.
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t c = 0; c + 1 < S::blocks; ++c)
            store16(out + S::bytes * k + 16 * c, w[16 * c + k]);
        uint8_t *last = out + S::bytes * k + 16 * (S::blocks - 1);
        if (k + 1 < n) {
            store16(last, w[16 * (S::blocks - 1) + k]);
        } else {
            uint8_t tail[16];
            store16(tail, w[16 * (S::blocks - 1) + k]);
            std::memcpy(last, tail, S::bytes - 16 * (S::blocks - 1));
        }
    }
}

// The first units pairs of spans of src, and the bytes of the last one's last block: up to 15
// bytes past them are read, nothing past them is written.
template <Way way, uint32_t D>
void permute_units(const uint8_t *src, uint8_t *dst, uint32_t units) {
    using S = UnitShape<D>;
    for (uint32_t u = 0; u < units; u += 16) {
        const uint32_t n = units - u < 16 ? units - u : 16;
        Bytes16 v[16 * S::blocks], w[16 * S::blocks];
        units_load<D>(src + S::bytes * u, n, v);
        unit_bytes<way, D>(v, w, std::make_integer_sequence<uint32_t, S::bytes>{});
        units_store<D>(w, dst + S::bytes * u, n);
    }
}

// Fewer pairs of spans than this in a group of sixteen at depths 3, 5 and 7 go through the
// split form.
constexpr uint32_t UNITS_MIN = 4;
static_assert(2 * (UNITS_MIN + 1) * INTERLEAVE_ROW_NIBBLES * 7 <= ODD_MAX_NIBBLES);

template <Way way, uint32_t D>
void permute_odd_fixed(const uint8_t *src, uint8_t *dst, uint32_t count, uint32_t depth) {
    const uint32_t d = D != 0 ? D : depth;
    uint32_t done = 0;
    if constexpr (D != 0) {
        constexpr uint32_t bytes = INTERLEAVE_ROW_NIBBLES * D, reach = (bytes + 15) / 16 * 16;
        uint32_t units = count / (2 * bytes);
        // The last block of the last one must lie within the buffer, else the split form takes
        // that one as well.
        if (units != 0 && bytes * (units - 1) + reach > count / 2)
            --units;
        // A last group of a few goes through the split form: the lanes of one group cost the
        // same however few of them are filled.
        if (units % 16 < UNITS_MIN)
            units -= units % 16;
        permute_units<way, D>(src, dst, units);
        done = 2 * bytes * units;
    } else {
        done = permute_span_pairs<way, D>(src, dst, count, d);
    }
    // At most nine whole spans (one from depth 7) and the short one, which the split form's
    // buffers hold.
    if (done < count)
        permute_odd_chunk<way, D>(src + done / 2, dst + done / 2, count - done, d);
}

} // namespace

template <InterleaveWay way>
void permute_odd_depths(const uint8_t *src, uint8_t *dst, uint32_t count, uint32_t d) {
    switch (d) {
    case 3:
        return permute_odd_fixed<way, 3>(src, dst, count, d);
    case 5:
        return permute_odd_fixed<way, 5>(src, dst, count, d);
    case 7:
        return permute_odd_fixed<way, 7>(src, dst, count, d);
    default:
        return permute_odd_fixed<way, 0>(src, dst, count, d);
    }
}

template void permute_odd_depths<Way::Interleave>(const uint8_t *, uint8_t *, uint32_t, uint32_t);
template void permute_odd_depths<Way::Deinterleave>(const uint8_t *, uint8_t *, uint32_t, uint32_t);

} // namespace kf
