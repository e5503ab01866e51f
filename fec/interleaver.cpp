#include "fec/interleaver.h"

#include <algorithm>
#include <cstring>

namespace kf {
namespace {

enum class Way { Interleave, Deinterleave };

// Both directions walk the same positions: column j holds the span's positions j, j + d,
// j + 2d, ... below its end, and the columns follow one another.
template <Way way> void permute(uint8_t *buffer, uint16_t count, uint16_t depth) {
    if (depth == 0 || depth > INTERLEAVE_MAX_DEPTH || count == 0)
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

void interleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth) {
    permute<Way::Interleave>(buffer, count, depth);
}

void deinterleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth) {
    permute<Way::Deinterleave>(buffer, count, depth);
}

} // namespace kf
