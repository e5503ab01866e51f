#pragma once
// Sixteen-byte vectors (the compiler's vector extension: SSE2 where it targets it, word code
// elsewhere): lane shifts, nibble splits and merges, and the 16 x 16 byte transpose of the
// interleaver's codeword-pair groups, and its narrow form for 16 columns of up to 8 bytes.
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

// v moved down by K lanes (zeros shifted in), and up by K lanes: single-vector byte shifts.
template <int K> inline Bytes16 lanes_down(Bytes16 v) {
    return __builtin_shufflevector(v, Bytes16{}, K, K + 1, K + 2, K + 3, K + 4, K + 5, K + 6, K + 7,
                                   K + 8, K + 9, K + 10, K + 11, K + 12, K + 13, K + 14, K + 15);
}
template <int K> inline Bytes16 lanes_up(Bytes16 v) {
    return __builtin_shufflevector(Bytes16{}, v, 16 - K, 17 - K, 18 - K, 19 - K, 20 - K, 21 - K,
                                   22 - K, 23 - K, 24 - K, 25 - K, 26 - K, 27 - K, 28 - K, 29 - K,
                                   30 - K, 31 - K);
}

// Bytes K .. K + 15 of the 32 bytes a, b (0 < K < 16).
template <int K> inline Bytes16 bytes_from(Bytes16 a, Bytes16 b) {
    return lanes_down<K>(a) | lanes_up<16 - K>(b);
}

// Even bytes of a then b, and odd bytes of a then b.
inline Bytes16 even_bytes(Bytes16 a, Bytes16 b) {
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}
inline Bytes16 odd_bytes(Bytes16 a, Bytes16 b) {
    return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}

// The 32 nibbles of v, one per byte, in nibble_split's order.
inline void split_vector(Bytes16 v, Bytes16 &first, Bytes16 &second) {
    const Bytes16 lo = v & splat16(0x0F), hi = high_to_low(v);
    first = __builtin_shufflevector(lo, hi, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    second = __builtin_shufflevector(lo, hi, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30,
                                     15, 31);
}

// Nibbles (one per byte, below 16) merged two to a byte, in nibble_merge's order.
inline Bytes16 merge_vectors(Bytes16 first, Bytes16 second) {
    return even_bytes(first, second) | low_to_high(odd_bytes(first, second));
}

// The low 8 bytes of v from p (the high 8 zero), and the low 8 bytes of v to p.
using Quads2 = uint64_t __attribute__((vector_size(16)));
inline Bytes16 load8(const uint8_t *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return reinterpret_cast<Bytes16>(Quads2{w, 0});
}
inline void store8(uint8_t *p, Bytes16 v) {
    const uint64_t w = reinterpret_cast<Quads2>(v)[0];
    std::memcpy(p, &w, sizeof w);
}

// The low 8 bytes of a and b interleaved: a[0] b[0] a[1] b[1] ...
inline Bytes16 interleave_low(Bytes16 a, Bytes16 b) {
    return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}

// ROUNDS rounds of interleaving rows i and i + 4 of eight vectors. Three take m[i] byte 2 q + h,
// byte q of column i + 8 h (i, q < 8), to m[q] byte i + 8 h: 16 columns of up to 8 bytes become
// 8 rows of 16; four more give the inverse, m[q] byte c back to m[i] byte 2 q + h.
template <int ROUNDS> [[gnu::always_inline]] inline void interleave_rounds8(Bytes16 (&m)[8]) {
#pragma GCC unroll 4
    for (int round = 0; round < ROUNDS; ++round) {
        Bytes16 t[8];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = interleave_low(m[i], m[i + 4]);
            t[2 * i + 1] = __builtin_shufflevector(m[i], m[i + 4], 8, 24, 9, 25, 10, 26, 11, 27, 12,
                                                   28, 13, 29, 14, 30, 15, 31);
        }
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            m[i] = t[i];
    }
}

// The transpose of 16 vectors of up to 8 bytes: m[r] byte c becomes m[c] byte r for r < 8 (m[8]
// to m[15] are left as they were), half the rounds of transpose16.
inline void transpose_to_rows8(Bytes16 (&m)[16]) {
    Bytes16 v[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
        v[i] = interleave_low(m[i], m[i + 8]);
    interleave_rounds8<3>(v);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
        m[i] = v[i];
}

// The inverse: rows m[0] to m[7] become m[c] byte r (r < 8, bytes 8 to 15 zero) for c < 16.
inline void transpose_from_rows8(Bytes16 (&m)[16]) {
    Bytes16 v[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
        v[i] = m[i];
    interleave_rounds8<4>(v);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        m[k] = even_bytes(v[k], Bytes16{});
        m[k + 8] = odd_bytes(v[k], Bytes16{});
    }
}

// m[i] byte j becomes m[j] byte i: four rounds of interleaving rows i and i + 8.
[[gnu::always_inline]] inline void transpose16(Bytes16 (&m)[16]) {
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
