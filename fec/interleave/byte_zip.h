#pragma once
// Transposes of K x K units of N bytes (N K = 16) held in K vectors, and rounds of byte
// interleaving over up to 16 vectors and their inverse.
#include "fec/interleave/byte_transpose.h"

namespace kf {

using Halves8 = uint16_t __attribute__((vector_size(16)));
using Quads4 = uint32_t __attribute__((vector_size(16)));
using Octets2 = uint64_t __attribute__((vector_size(16)));

// The low and high halves of a and b, unit by unit interleaved.
template <int N> inline Bytes16 zip_low(Bytes16 a, Bytes16 b) {
    if constexpr (N == 1) {
        return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7,
                                       23);
    } else if constexpr (N == 2) {
        return reinterpret_cast<Bytes16>(__builtin_shufflevector(
            reinterpret_cast<Halves8>(a), reinterpret_cast<Halves8>(b), 0, 8, 1, 9, 2, 10, 3, 11));
    } else if constexpr (N == 4) {
        return reinterpret_cast<Bytes16>(__builtin_shufflevector(
            reinterpret_cast<Quads4>(a), reinterpret_cast<Quads4>(b), 0, 4, 1, 5));
    } else {
        static_assert(N == 8);
        return reinterpret_cast<Bytes16>(__builtin_shufflevector(
            reinterpret_cast<Octets2>(a), reinterpret_cast<Octets2>(b), 0, 2));
    }
}

template <int N> inline Bytes16 zip_high(Bytes16 a, Bytes16 b) {
    if constexpr (N == 1) {
        return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30,
                                       15, 31);
    } else if constexpr (N == 2) {
        return reinterpret_cast<Bytes16>(__builtin_shufflevector(reinterpret_cast<Halves8>(a),
                                                                 reinterpret_cast<Halves8>(b), 4,
                                                                 12, 5, 13, 6, 14, 7, 15));
    } else if constexpr (N == 4) {
        return reinterpret_cast<Bytes16>(__builtin_shufflevector(
            reinterpret_cast<Quads4>(a), reinterpret_cast<Quads4>(b), 2, 6, 3, 7));
    } else {
        static_assert(N == 8);
        return reinterpret_cast<Bytes16>(__builtin_shufflevector(
            reinterpret_cast<Octets2>(a), reinterpret_cast<Octets2>(b), 1, 3));
    }
}

// Unit j of m[i] becomes unit i of m[j], K = 16 / N vectors: log2 K rounds of interleaving
// vectors i and i + K / 2.
template <int N> inline void transpose_units(Bytes16 (&m)[16 / N]) {
    constexpr int K = 16 / N;
    for (int round = 1; round < K; round *= 2) {
        Bytes16 t[K];
#pragma GCC unroll 8
        for (int i = 0; i < K / 2; ++i) {
            t[2 * i] = zip_low<N>(m[i], m[i + K / 2]);
            t[2 * i + 1] = zip_high<N>(m[i], m[i + K / 2]);
        }
#pragma GCC unroll 16
        for (int i = 0; i < K; ++i)
            m[i] = t[i];
    }
}

// Rounds of byte interleaving over N vectors (N a power of two up to 16): lane r of vector c
// becomes byte N r + c of the N vectors stored one after another; N = 16 is the 16 x 16
// transpose.
template <int N> inline void zip_rounds(Bytes16 (&m)[N]) {
    static_assert(N == 1 || N == 2 || N == 4 || N == 8 || N == 16);
    for (int round = 1; round < N; round *= 2) {
        Bytes16 t[N];
#pragma GCC unroll 8
        for (int i = 0; i < N / 2; ++i) {
            t[2 * i] = __builtin_shufflevector(m[i], m[i + N / 2], 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                               20, 5, 21, 6, 22, 7, 23);
            t[2 * i + 1] = __builtin_shufflevector(m[i], m[i + N / 2], 8, 24, 9, 25, 10, 26, 11, 27,
                                                   12, 28, 13, 29, 14, 30, 15, 31);
        }
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i)
            m[i] = t[i];
    }
}

// The inverse of zip_rounds.
template <int N> inline void unzip_rounds(Bytes16 (&m)[N]) {
    static_assert(N == 1 || N == 2 || N == 4 || N == 8 || N == 16);
    for (int round = 1; round < N; round *= 2) {
        Bytes16 t[N];
#pragma GCC unroll 8
        for (int i = 0; i < N / 2; ++i) {
            t[i] = even_bytes(m[2 * i], m[2 * i + 1]);
            t[i + N / 2] = odd_bytes(m[2 * i], m[2 * i + 1]);
        }
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i)
            m[i] = t[i];
    }
}

} // namespace kf
