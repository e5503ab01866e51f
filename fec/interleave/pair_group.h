#pragma once
// Sixteen codeword pairs of 15 bytes at a time through the byte transpose: the pairs' bytes
// transposed, and the rows of the pairs (byte r holds nibble r of both codewords of the pair).
#include "fec/interleave/byte_transpose.h"

#include <cstdint>
#include <cstring>

namespace kf {

// Sixteen pairs at a time: the pairs' bytes transposed give vector b = byte b of every pair,
// and the rows follow from those with nibble moves.
constexpr uint32_t GROUP_PAIRS = 16;
constexpr uint32_t PAIR_BYTES = 15;

// m[b] lane L: byte b of the 16 blocks of 15 bytes at in (m[15] is zero).
inline void load_transposed(const uint8_t *in, Bytes16 (&m)[16]) {
#pragma GCC unroll 15
    for (uint32_t k = 0; k < 15; ++k)
        m[k] = load16(in + PAIR_BYTES * k);
    // The last block loaded from one byte earlier, so that nothing past the group is read.
    m[15] = lanes_down<1>(load16(in + PAIR_BYTES * 15 - 1));
    transpose16(m);
}

// The inverse: byte b of block L of the 16 blocks of 15 bytes at out from m[b] lane L, b < 15.
inline void store_transposed(Bytes16 (&m)[16], uint8_t *out) {
    m[15] = Bytes16{};
    transpose16(m);
    // Each store's sixteenth byte is overwritten by the next block; the last ends exactly.
#pragma GCC unroll 15
    for (uint32_t k = 0; k < 15; ++k)
        store16(out + PAIR_BYTES * k, m[k]);
    uint8_t last[16];
    store16(last, m[15]);
    std::memcpy(out + PAIR_BYTES * 15, last, PAIR_BYTES);
}

// rows[r] lane L: byte r of the output rows of pair L of the 16 pairs at in (240 bytes).
inline void interleave_group(const uint8_t *in, Bytes16 (&rows)[15]) {
    Bytes16 m[16];
    load_transposed(in, m);
    const Bytes16 low = splat16(0x0F), high = splat16(0xF0);
#pragma GCC unroll 7
    for (int k = 0; k < 7; ++k) {
        rows[2 * k] = (m[k] & low) | (m[7 + k] & high);
        rows[2 * k + 1] = high_to_low(m[k]) | low_to_high(m[8 + k]);
    }
    rows[14] = (m[7] & low) | (m[14] & high);
}

// The inverse: the 16 pairs' 240 bytes at out from rows[r] lane L, byte r of pair L's rows.
inline void deinterleave_group(const Bytes16 (&rows)[15], uint8_t *out) {
    Bytes16 m[16];
    const Bytes16 low = splat16(0x0F), high = splat16(0xF0);
#pragma GCC unroll 7
    for (int k = 0; k < 7; ++k) {
        m[k] = (rows[2 * k] & low) | low_to_high(rows[2 * k + 1]);
        m[8 + k] = high_to_low(rows[2 * k + 1]) | (rows[2 * k + 2] & high);
    }
    m[7] = (rows[14] & low) | (rows[0] & high);
    store_transposed(m, out);
}

} // namespace kf
