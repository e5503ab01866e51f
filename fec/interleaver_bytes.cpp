// The interleaver on packed bytes. At an even depth d a full span is d / 2 pairs of codewords,
// 15 whole bytes each, and its output rows are d / 2 whole bytes: byte c of row r holds nibble r
// of both codewords of pair c. Such spans are permuted a pair at a time with word operations;
// the short last span, and every span of an odd depth, go through permute_split_packed.
#include "fec/interleaver.h"
#include "rs/le_words.h"

#include <cstring>

namespace kf {
namespace {

constexpr uint32_t LOW_HALVES = 0x0F0F0F0Fu;
constexpr uint32_t HIGH_HALVES = 0xF0F0F0F0u;

inline uint32_t load_le32(const uint8_t *p) {
    return static_cast<uint32_t>(load_le64_prefix(p, 4));
}

// Byte k of pair bytes pc holds nibbles 2k and 2k + 1 of the pair, the first codeword's 0..14
// and the second's 15..29. Row 2k takes (pc[k] low, pc[7 + k] high), row 2k + 1 takes
// (pc[k] high, pc[8 + k] low). Words of four bytes, so that 32-bit builds run it as well.
inline void interleave_pair(const uint8_t *pc, uint8_t *out, uint32_t row) {
    const uint32_t a0 = load_le32(pc), a1 = load_le32(pc + 4);
    const uint32_t b0 = load_le32(pc + 7), b1 = load_le32(pc + 11);
    const uint32_t c0 = load_le32(pc + 8);
    const uint32_t even[2] = {(a0 & LOW_HALVES) | (b0 & HIGH_HALVES),
                              (a1 & LOW_HALVES) | (b1 & HIGH_HALVES)};
    const uint32_t odd[2] = {((a0 >> 4) & LOW_HALVES) | ((c0 << 4) & HIGH_HALVES),
                             ((a1 >> 4) & LOW_HALVES) | (((b1 >> 8) << 4) & HIGH_HALVES)};
    // Rows in order, one pointer step each: few registers in 32-bit builds too.
#pragma GCC unroll 8
    for (int k = 0; k < 7; ++k) {
        *out = static_cast<uint8_t>(even[k / 4] >> (8 * (k % 4)));
        out += row;
        *out = static_cast<uint8_t>(odd[k / 4] >> (8 * (k % 4)));
        out += row;
    }
    *out = static_cast<uint8_t>(even[1] >> 24);
}

// Four rows' bytes as a word, the first in the low byte.
inline uint32_t gather4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a | b << 8 | c << 16 | d << 24;
}

// The inverse: the pair's 15 bytes from byte c of each of the 15 rows R.
inline void deinterleave_pair(const uint8_t *in, uint32_t row, uint8_t *pc) {
    uint32_t r[15];
#pragma GCC unroll 16
    for (int k = 0; k < 15; ++k)
        r[k] = in[k * row];
    // pc[k] = (R[2k] low, R[2k + 1] low), pc[7] = (R[14] low, R[0] high),
    // pc[8 + k] = (R[2k + 1] high, R[2k + 2] high).
    const uint32_t e0 = gather4(r[0], r[2], r[4], r[6]), o0 = gather4(r[1], r[3], r[5], r[7]);
    const uint32_t e1 = gather4(r[8], r[10], r[12], r[14]);
    const uint32_t o1 = gather4(r[9], r[11], r[13], r[0] >> 4);
    const uint32_t f0 = gather4(r[2], r[4], r[6], r[8]), f1 = gather4(r[10], r[12], r[14], 0);
    const uint32_t p1 = gather4(r[9], r[11], r[13], 0);
    store_le(pc, (e0 & LOW_HALVES) | ((o0 << 4) & HIGH_HALVES), 4);
    store_le(pc + 4, (e1 & LOW_HALVES) | ((o1 << 4) & HIGH_HALVES), 4);
    store_le(pc + 8, ((o0 >> 4) & LOW_HALVES) | (f0 & HIGH_HALVES), 4);
    store_le(pc + 12, ((p1 >> 4) & LOW_HALVES) | (f1 & HIGH_HALVES), 3);
}

using Way = InterleaveWay;

} // namespace

template <InterleaveWay way>
void permute_bytes(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth) {
    if (interleave_identity(depth) || count <= depth) {
        if (count >= 2)
            if (count >= 2)
                std::memcpy(dst, src, count / 2u);
        return;
    }
    const uint32_t d = depth;
    const uint32_t span = INTERLEAVE_ROW_NIBBLES * d;
    uint32_t done = 0; // nibbles
    if (d % 2 == 0) {
        const uint32_t row = d / 2;
        for (; count - done >= span; done += span) {
            const uint8_t *in = src + done / 2;
            uint8_t *out = dst + done / 2;
            for (uint32_t c = 0; c < row; ++c) {
                if constexpr (way == Way::Interleave)
                    interleave_pair(in + 15 * c, out + c, row);
                else
                    deinterleave_pair(in + c, row, out + 15 * c);
            }
        }
    }
    if (done < count)
        permute_split_packed<way>(src + done / 2, dst + done / 2,
                                  static_cast<uint16_t>(count - done), depth);
}

template void permute_bytes<Way::Interleave>(const uint8_t *, uint8_t *, uint16_t, uint16_t);
template void permute_bytes<Way::Deinterleave>(const uint8_t *, uint8_t *, uint16_t, uint16_t);

} // namespace kf
