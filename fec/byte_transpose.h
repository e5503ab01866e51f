#pragma once
// Sixteen-byte vectors (the compiler's vector extension: SSE2 where it targets it, word code
// elsewhere) and the 16 x 16 byte transpose of the interleaver's codeword-pair groups.
#include <cstdint>
#include <cstring>

namespace kf {

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Words8 = uint16_t __attribute__((vector_size(16)));

inline Bytes16 load16(const uint8_t *p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(uint8_t *p, Bytes16 v) {
    std::memcpy(p, &v, sizeof v);
}

inline Bytes16 splat16(uint8_t x) {
    return Bytes16{} + x;
}

// The high half of every byte moved to its low half, and the low half to the high half.
inline Bytes16 high_to_low(Bytes16 v) {
    return reinterpret_cast<Bytes16>(reinterpret_cast<Words8>(v) >> 4) & splat16(0x0F);
}
inline Bytes16 low_to_high(Bytes16 v) {
    return reinterpret_cast<Bytes16>(reinterpret_cast<Words8>(v) << 4) & splat16(0xF0);
}

// Bytes 1..15 of v, then a zero byte.
inline Bytes16 drop_first_byte(Bytes16 v) {
    return __builtin_shufflevector(v, Bytes16{}, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                   16);
}

// m[i] byte j becomes m[j] byte i: four rounds of interleaving rows i and i + 8.
inline void transpose16(Bytes16 (&m)[16]) {
#pragma GCC unroll 4
    for (int round = 0; round < 4; ++round) {
        Bytes16 t[16];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = __builtin_shufflevector(m[i], m[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5,
                                               21, 6, 22, 7, 23);
            t[2 * i + 1] = __builtin_shufflevector(m[i], m[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12,
                                                   28, 13, 29, 14, 30, 15, 31);
        }
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i)
            m[i] = t[i];
    }
}

} // namespace kf
