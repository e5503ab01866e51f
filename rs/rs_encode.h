// Block encoder: each block of up to RS_DATA_NIBBLES data nibbles is sent as its 2*RS_T parity
// nibbles followed by the data. Codeword: P[0] + ... + P[2T-1] x^(2T-1) + D[0] x^(2T) + ...
#pragma once

#include <cstdint>
#include <cstring>

#include "rs/poly.h"
#include "rs/rs_state.h"

namespace kf {

// Encodes count data nibbles of src into dst and returns the coded length,
// count + 2*RS_T*ceil(count / RS_DATA_NIBBLES). src and dst must not overlap.
// Direct form: each block's parity is the remainder of x^(2T) D(x) by g(x), in rs_codeword.
template <int RS_T>
constexpr std::uint16_t rs_encode_direct(RsState<RS_T> &s, const std::uint8_t *src,
                                         std::uint8_t *dst, std::uint16_t count) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    std::uint16_t result = 0;
    int remaining = count;
    while (remaining > 0) {
        const int m = remaining < D ? remaining : D;
        for (int p = 0; p < P; ++p) {
            s.rs_codeword[p] = 0;
        }
        for (int i = 0; i < m; ++i) {
            s.rs_codeword[P + i] = src[i];
        }
        for (int p = P + m; p < 15; ++p) {
            s.rs_codeword[p] = 0;
        }
        poly_mod(s.rs_codeword, 14, s.rs_generator, P);

        for (int p = 0; p < P; ++p) {
            dst[p] = s.rs_codeword[p];
        }
        for (int i = 0; i < m; ++i) {
            dst[P + i] = src[i];
        }
        result = static_cast<std::uint16_t>(result + m + P);
        src += m;
        dst += m + P;
        remaining -= m;
    }
    return result;
}

// Packed parity of the m data nibbles of one block: the XOR of their table entries.
template <int RS_T, int M>
inline RsPacked rs_block_parity(const RsState<RS_T> &s, const std::uint8_t *data) {
    RsPacked parity = 0;
    for (int i = 0; i < M; ++i) {
        parity ^= s.rs_parity_table[i][data[i] & 0x0F];
    }
    return parity;
}

template <int RS_T>
inline void rs_emit_block(RsPacked parity, const std::uint8_t *data, std::uint8_t *dst, int m) {
    for (int j = 0; j < 2 * RS_T; ++j) {
        dst[j] = static_cast<std::uint8_t>((parity >> (4 * j)) & 0x0F);
    }
    std::memcpy(dst + 2 * RS_T, data, static_cast<std::size_t>(m));
}

// Same contract and result as rs_encode_direct, with the parity from rs_parity_table.
template <int RS_T>
inline std::uint16_t rs_encode(RsState<RS_T> &s, const std::uint8_t *src, std::uint8_t *dst,
                               std::uint16_t count) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    int remaining = count;
    for (; remaining >= D; remaining -= D) {
        rs_emit_block<RS_T>(rs_block_parity<RS_T, D>(s, src), src, dst, D);
        src += D;
        dst += D + P;
    }
    if (remaining > 0) {
        RsPacked parity = 0;
        for (int i = 0; i < remaining; ++i) {
            parity ^= s.rs_parity_table[i][src[i] & 0x0F];
        }
        rs_emit_block<RS_T>(parity, src, dst, remaining);
    }
    return static_cast<std::uint16_t>(count + P * ((count + D - 1) / D));
}

} // namespace kf
