#pragma once
// Finds the special bytes FEND and FESC 32 bytes at a time.
#include "byte_block.h"
#include "stream/stream_state.h"

#include <bit>
#include <cstring>

namespace kf {

// Bit i set when byte i of the 32 bytes at p is FEND or FESC.
inline uint32_t special_mask32(platform::ByteBlock low, platform::ByteBlock high) {
    return platform::match_mask(low, FEND, FESC) | platform::match_mask(high, FEND, FESC) << 16;
}

// The first FEND or FESC in [p, end), or end.
inline const uint8_t *find_special(const uint8_t *p, const uint8_t *end) {
    while (end - p >= 32) {
        const uint32_t mask = special_mask32(platform::load_block(p), platform::load_block(p + 16));
        if (mask != 0)
            return p + std::countr_zero(mask);
        p += 32;
    }
    while (p < end && *p != FEND && *p != FESC)
        ++p;
    return p;
}

// Copies bytes from src to dst up to the first FEND or FESC or `max` bytes, whichever comes
// first, and returns the count. Bytes of dst beyond the count but below `max` may be written.
inline size_t copy_until_special(uint8_t *dst, const uint8_t *src, size_t max) {
    size_t n = 0;
    while (max - n >= 32) {
        const platform::ByteBlock low = platform::load_block(src + n);
        const platform::ByteBlock high = platform::load_block(src + n + 16);
        platform::store_block(dst + n, low);
        platform::store_block(dst + n + 16, high);
        const uint32_t mask = special_mask32(low, high);
        if (mask != 0)
            return n + static_cast<size_t>(std::countr_zero(mask));
        n += 32;
    }
    if (max - n >= 16) {
        const platform::ByteBlock block = platform::load_block(src + n);
        platform::store_block(dst + n, block);
        const uint32_t mask = platform::match_mask(block, FEND, FESC);
        if (mask != 0)
            return n + static_cast<size_t>(std::countr_zero(mask));
        n += 16;
    }
    while (n < max && src[n] != FEND && src[n] != FESC) {
        dst[n] = src[n];
        ++n;
    }
    return n;
}

} // namespace kf
