#pragma once
// Finds the special bytes FEND and FESC, comparing sixteen bytes at a time.
#include "stream/stream_state.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kf {

// The first FEND or FESC in [p, end), or end.
inline const uint8_t *find_special(const uint8_t *p, const uint8_t *end) {
    using Block = uint8_t __attribute__((vector_size(16)));
    constexpr Block fend = Block{} + FEND;
    constexpr Block fesc = Block{} + FESC;
    if constexpr (std::endian::native == std::endian::little) {
        // Long runs: four blocks tested together, then the hit located block by block.
        while (end - p >= 64) {
            Block v[4];
            std::memcpy(v, p, sizeof v);
            const auto any = (v[0] == fend) | (v[0] == fesc) | (v[1] == fend) | (v[1] == fesc) |
                             (v[2] == fend) | (v[2] == fesc) | (v[3] == fend) | (v[3] == fesc);
            uint64_t halves[2];
            std::memcpy(halves, &any, sizeof halves);
            if ((halves[0] | halves[1]) != 0)
                break;
            p += 64;
        }
        while (end - p >= 16) {
            Block v;
            std::memcpy(&v, p, sizeof v);
            const auto hits = (v == fend) | (v == fesc);
            uint64_t low, high;
            std::memcpy(&low, &hits, 8);
            std::memcpy(&high, reinterpret_cast<const char *>(&hits) + 8, 8);
            if ((low | high) != 0)
                return p + (low != 0 ? std::countr_zero(low) / 8 : 8 + std::countr_zero(high) / 8);
            p += 16;
        }
    }
    while (p < end && *p != FEND && *p != FESC)
        ++p;
    return p;
}

// Bit i set when byte i of a word of comparison results (0x00 or 0xFF bytes) is set.
inline uint32_t byte_mask(uint64_t word) {
    return static_cast<uint32_t>(((word & 0x0101010101010101u) * 0x0102040810204080u) >> 56);
}

// Copies bytes from src to dst up to the first FEND or FESC or `max` bytes, whichever comes
// first, and returns the count. Bytes of dst beyond the count but below `max` may be written.
inline size_t copy_until_special(uint8_t *dst, const uint8_t *src, size_t max) {
    using Block = uint8_t __attribute__((vector_size(16)));
    using Words = uint64_t __attribute__((vector_size(16)));
    constexpr Block fend = Block{} + FEND;
    constexpr Block fesc = Block{} + FESC;
    size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (max - n >= 32) {
            Block a, b;
            std::memcpy(&a, src + n, sizeof a);
            std::memcpy(&b, src + n + 16, sizeof b);
            std::memcpy(dst + n, &a, sizeof a);
            std::memcpy(dst + n + 16, &b, sizeof b);
            const Words ha = reinterpret_cast<Words>((a == fend) | (a == fesc));
            const Words hb = reinterpret_cast<Words>((b == fend) | (b == fesc));
            const Words any = ha | hb;
            if ((any[0] | any[1]) != 0) {
                // One bit per byte of the block, then the first hit; the mask is not zero.
                const uint32_t mask = byte_mask(ha[0]) | byte_mask(ha[1]) << 8 |
                                      byte_mask(hb[0]) << 16 | byte_mask(hb[1]) << 24;
                return n + static_cast<size_t>(std::countr_zero(mask | 0x80000000u));
            }
            n += 32;
        }
    }
    while (n < max && src[n] != FEND && src[n] != FESC) {
        dst[n] = src[n];
        ++n;
    }
    return n;
}

} // namespace kf
