#pragma once
// Sixteen-byte blocks for byte searches: SSE2 where the compiler targets it, word arithmetic
// elsewhere. Both give the same results.
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kf::platform {

#if defined(__SSE2__)

using ByteBlock = __m128i;

inline ByteBlock load_block(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void store_block(uint8_t *p, ByteBlock v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

// Bit i set when byte i of v is a or b.
inline uint32_t match_mask(ByteBlock v, uint8_t a, uint8_t b) {
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(a))),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))));
    return static_cast<uint32_t>(_mm_movemask_epi8(hits));
}

#else

// Two words compared a byte at a time with word arithmetic.
struct ByteBlock {
    uint64_t words[2];
};

inline ByteBlock load_block(const uint8_t *p) {
    ByteBlock v;
    std::memcpy(v.words, p, sizeof v.words);
    return v;
}
inline void store_block(uint8_t *p, ByteBlock v) {
    std::memcpy(p, v.words, sizeof v.words);
}

// 0x80 in every byte of v that is zero, 0 in every other byte.
inline uint64_t zero_byte_flags(uint64_t v) {
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((v & LOW7) + LOW7) | v | LOW7);
}

// Bit i set when byte i (in memory order) of the word is a or b.
inline uint32_t word_match_mask(uint64_t word, uint8_t a, uint8_t b) {
    constexpr uint64_t ONES = 0x0101010101010101u;
    const uint64_t flags = zero_byte_flags(word ^ (ONES * a)) | zero_byte_flags(word ^ (ONES * b));
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<uint32_t>(((flags >> 7) * 0x0102040810204080u) >> 56);
    } else {
        uint32_t mask = 0;
        for (unsigned i = 0; i < 8; ++i)
            mask |= static_cast<uint32_t>((flags >> (63 - 8 * i)) & 1u) << i;
        return mask;
    }
}

// Bit i set when byte i of v is a or b.
inline uint32_t match_mask(ByteBlock v, uint8_t a, uint8_t b) {
    return word_match_mask(v.words[0], a, b) | word_match_mask(v.words[1], a, b) << 8;
}

#endif

} // namespace kf::platform
