// Conversion between bytes and nibble strings: low half of a byte first, then high half.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rs/le_words.h"

namespace kf {

// count bytes of src become 2*count nibbles in dst; returns 2*count (16 bits). dst may be
// src itself when it has room for 2*count bytes: the last byte is split first.
constexpr std::uint16_t nibble_split(const std::uint8_t *src, std::uint8_t *dst,
                                     std::uint16_t count) {
    for (std::size_t k = count; k-- > 0;) {
        const std::uint8_t b = src[k];
        dst[2 * k + 1] = static_cast<std::uint8_t>(b >> 4);
        dst[2 * k] = static_cast<std::uint8_t>(b & 0x0F);
    }
    return static_cast<std::uint16_t>(2u * count);
}

// count nibbles of src become bytes in dst; returns count / 2. With an odd count the last
// nibble is written as the low half of the following byte, which the result does not count.
// src and dst must be distinct.
constexpr std::uint16_t nibble_merge(const std::uint8_t *src, std::uint8_t *dst,
                                     std::uint16_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            dst[i / 2] = src[i];
        } else {
            dst[i / 2] = static_cast<std::uint8_t>(dst[i / 2] | (src[i] << 4));
        }
    }
    return static_cast<std::uint16_t>(count / 2);
}

// nibble_merge eight nibbles a step, with the same bytes written; dst may also be src itself.
inline std::uint16_t nibble_pack(const std::uint8_t *src, std::uint8_t *dst, std::uint16_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t w = load_le64(src + i);
        w = (w | w >> 4) & 0x00FF00FF00FF00FFu; // nibble pairs in the even bytes
        w = (w | w >> 8) & 0x0000FFFF0000FFFFu;
        w = w | w >> 16;
        store_le(dst + i / 2, w, 4);
    }
    for (; i < count; ++i) {
        if (i % 2 == 0) {
            dst[i / 2] = src[i];
        } else {
            dst[i / 2] = static_cast<std::uint8_t>(dst[i / 2] | (src[i] << 4));
        }
    }
    return static_cast<std::uint16_t>(count / 2);
}

} // namespace kf
