#pragma once
// Rounds of byte interleaving over N vectors (N a power of two up to 16): vector c of N in, lane
// r, becomes byte N r + c of the N vectors out stored one after another. N = 16 is the 16 x 16
// transpose; the inverse rounds take the bytes apart again.
#include "fec/byte_transpose.h"

namespace kf {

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

// Even bytes of a then b, and odd bytes of a then b.
inline Bytes16 even_bytes(Bytes16 a, Bytes16 b) {
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}
inline Bytes16 odd_bytes(Bytes16 a, Bytes16 b) {
    return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}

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
