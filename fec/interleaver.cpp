#include "fec/interleaver.h"

#include <algorithm>
#include <cstring>

namespace kf {
namespace {

using Way = InterleaveWay;

// Both directions walk the same positions: column j holds the span's positions j, j + d,
// j + 2d, ... below its end, and the columns follow one another.
template <Way way> void permute(uint8_t *buffer, uint16_t count, uint16_t depth) {
    if (interleave_identity(depth) || count <= depth)
        return;
    uint8_t scratch[INTERLEAVE_ROW_NIBBLES * INTERLEAVE_MAX_DEPTH];
    const uint32_t full_span = static_cast<uint32_t>(INTERLEAVE_ROW_NIBBLES) * depth;
    for (uint32_t start = 0; start < count;) {
        const uint32_t m = std::min<uint32_t>(count - start, full_span);
        uint8_t *span = buffer + start;
        uint32_t i = 0;
        for (uint32_t j = 0; j < depth && j < m; ++j) {
            for (uint32_t p = j; p < m; p += depth, ++i) {
                if constexpr (way == Way::Interleave)
                    scratch[p] = span[i];
                else
                    scratch[i] = span[p];
            }
        }
        std::memcpy(span, scratch, m);
        start += m;
    }
}

// Nibble x of a byte string: the low half of byte x / 2 for even x, the high half for odd.
inline uint8_t nibble_at(const uint8_t *bytes, uint32_t x) {
    return static_cast<uint8_t>((bytes[x >> 1] >> ((x & 1) << 2)) & 0x0F);
}

// A span of m nibbles at depth d has d columns; column j holds Q + 1 positions when j < R and Q
// otherwise (m = Q d + R), and its input bytes start at j Q + min(j, R). Full spans have Q = 15
// and R = 0.
// The order of a span of m nibbles at depth d (m = Q d + R; column j holds Q + 1 positions
// when j < R, else Q, and its input starts at j Q + min(j, R)). Interleaving: output q d + j
// takes input j Q + min(j, R) + q. De-interleaving: outputs j Q + min(j, R) + q take the inputs
// j, j + d, j + 2d, ... of column j.
template <Way way> void fill_order(uint16_t *order, uint32_t m, uint32_t d) {
    const uint32_t q_rows = m / d;
    const uint32_t r_long = m % d;
    uint32_t start = 0;
    for (uint32_t j = 0; j < d && j < m; ++j) {
        const uint32_t rows = q_rows + (j < r_long ? 1 : 0);
        for (uint32_t q = 0; q < rows; ++q) {
            if constexpr (way == Way::Interleave)
                order[q * d + j] = static_cast<uint16_t>(start + q);
            else
                order[start + q] = static_cast<uint16_t>(j + q * d);
        }
        start += rows;
    }
}

// The permutation from the bytes src, into one nibble per byte.
template <Way way>
void permute_from_bytes(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth) {
    if (interleave_identity(depth) || count <= depth) {
        for (uint32_t x = 0; x < count; ++x)
            dst[x] = nibble_at(src, x);
        return;
    }
    const uint32_t d = depth;
    const uint32_t full_span = INTERLEAVE_ROW_NIBBLES * d;
    // order[p]: the span nibble that output p takes, for the span length order_for.
    uint16_t order[INTERLEAVE_ROW_NIBBLES * INTERLEAVE_MAX_DEPTH];
    uint32_t order_for = 0;
    // The span's nibbles, split first; an odd start takes the high half of its first byte.
    uint8_t local[INTERLEAVE_ROW_NIBBLES * INTERLEAVE_MAX_DEPTH + 2];
    for (uint32_t base = 0; base < count;) {
        const uint32_t m = std::min<uint32_t>(count - base, full_span);
        if (m != order_for) {
            fill_order<way>(order, m, d);
            order_for = m;
        }
        const uint32_t first_byte = base / 2, bytes = (base + m + 1) / 2 - first_byte;
        for (uint32_t k = 0; k < bytes; ++k) {
            const uint8_t b = src[first_byte + k];
            local[2 * k] = static_cast<uint8_t>(b & 0x0F);
            local[2 * k + 1] = static_cast<uint8_t>(b >> 4);
        }
        const uint8_t *in = local + (base & 1);
        uint8_t *out = dst + base;
        for (uint32_t p = 0; p < m; ++p)
            out[p] = in[order[p]];
        base += m;
    }
}

} // namespace

template <InterleaveWay way>
void permute_split(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth) {
    permute_from_bytes<way>(src, dst, count, depth);
}

template void permute_split<Way::Interleave>(const uint8_t *, uint8_t *, uint16_t, uint16_t);
template void permute_split<Way::Deinterleave>(const uint8_t *, uint8_t *, uint16_t, uint16_t);

void interleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth) {
    permute<Way::Interleave>(buffer, count, depth);
}

void deinterleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth) {
    permute<Way::Deinterleave>(buffer, count, depth);
}

} // namespace kf
