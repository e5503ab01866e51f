// Little-endian words of bytes: byte k of the string in bits 8k .. 8k+7.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kf {

inline std::uint64_t load_le64(const std::uint8_t *bytes) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        for (int k = 0; k < 8; ++k) {
            word |= static_cast<std::uint64_t>(bytes[k]) << (8 * k);
        }
    }
    return word;
}

// count bytes (count <= 8) as a word.
inline std::uint64_t load_le64_prefix(const std::uint8_t *bytes, int count) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, static_cast<std::size_t>(count));
    } else {
        for (int k = 0; k < count; ++k) {
            word |= static_cast<std::uint64_t>(bytes[k]) << (8 * k);
        }
    }
    return word;
}

// The low `count` bytes of word (count <= 8) into bytes.
inline void store_le(std::uint8_t *bytes, std::uint64_t word, int count) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &word, static_cast<std::size_t>(count));
    } else {
        for (int k = 0; k < count; ++k) {
            bytes[k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
}

} // namespace kf
