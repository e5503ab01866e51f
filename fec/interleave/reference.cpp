// The reference interleaver: the permutation one nibble per byte, as the format defines it,
// and the same on packed bytes a span at a time.
#include "fec/interleave/interleaver.h"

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

} // namespace

// A span at a time: the span's nibbles split into one per byte, permuted and merged.
template <InterleaveWay way>
void permute_bytes_reference(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth) {
    if (interleave_identity(depth)) {
        if (count >= 2)
            std::memcpy(dst, src, count / 2u);
        return;
    }
    const uint32_t span = INTERLEAVE_ROW_NIBBLES * depth;
    uint8_t nibbles[INTERLEAVE_ROW_NIBBLES * INTERLEAVE_MAX_DEPTH];
    for (uint32_t base = 0; base < count;) {
        const uint32_t m = std::min<uint32_t>(count - base, span);
        for (uint32_t x = 0; x < m; ++x) {
            const uint32_t at = base + x;
            nibbles[x] = static_cast<uint8_t>((src[at / 2] >> (4 * (at % 2))) & 0x0F);
        }
        permute<way>(nibbles, static_cast<uint16_t>(m), depth);
        for (uint32_t x = 0; x < m; ++x) {
            const uint32_t at = base + x;
            uint8_t &byte = dst[at / 2];
            byte = at % 2 == 0 ? nibbles[x] : static_cast<uint8_t>(byte | nibbles[x] << 4);
        }
        base += m;
    }
}

template void permute_bytes_reference<Way::Interleave>(const uint8_t *, uint8_t *, uint16_t,
                                                       uint16_t);
template void permute_bytes_reference<Way::Deinterleave>(const uint8_t *, uint8_t *, uint16_t,
                                                         uint16_t);

void interleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth) {
    permute<Way::Interleave>(buffer, count, depth);
}

void deinterleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth) {
    permute<Way::Deinterleave>(buffer, count, depth);
}

} // namespace kf
