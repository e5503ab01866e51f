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
} // namespace

template <InterleaveWay way>
void permute_split(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth) {
    if (interleave_identity(depth) || count <= depth) {
        for (uint32_t x = 0; x < count; ++x)
            dst[x] = nibble_at(src, x);
        return;
    }
    const uint32_t d = depth;
    const uint32_t full_span = INTERLEAVE_ROW_NIBBLES * d;
    for (uint32_t base = 0; base < count;) {
        const uint32_t m = std::min<uint32_t>(count - base, full_span);
        const uint32_t q_rows = m / d;
        const uint32_t r_long = m % d;
        uint8_t *out = dst + base;
        if constexpr (way == Way::Interleave) {
            // Output row by row: position q d + j takes input j Q + min(j, R) + q.
            for (uint32_t q = 0; q <= q_rows; ++q) {
                uint32_t x = base + q;
                const uint32_t long_columns = r_long;
                const uint32_t columns = q < q_rows ? d : r_long;
                uint32_t j = 0;
                for (; j < columns && j < long_columns; ++j, x += q_rows + 1)
                    out[q * d + j] = nibble_at(src, x);
                for (; j < columns; ++j, x += q_rows)
                    out[q * d + j] = nibble_at(src, x);
            }
        } else {
            // Output column by column: input positions j, j + d, j + 2d, ...
            uint32_t o = 0;
            for (uint32_t j = 0; j < d && j < m; ++j) {
                const uint32_t rows = q_rows + (j < r_long ? 1 : 0);
                uint32_t x = base + j;
                for (uint32_t q = 0; q < rows; ++q, x += d)
                    out[o++] = nibble_at(src, x);
            }
        }
        base += m;
    }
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
