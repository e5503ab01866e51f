// Block encoder: each block of up to RS_DATA_NIBBLES data nibbles is sent as its 2*RS_T parity
// nibbles followed by the data. Codeword: P[0] + ... + P[2T-1] x^(2T-1) + D[0] x^(2T) + ...
#pragma once

#include <cstdint>

#include "rs/poly.h"
#include "rs/rs_state.h"

namespace kf {

// Encodes count data nibbles of src into dst and returns the coded length,
// count + 2*RS_T*ceil(count / RS_DATA_NIBBLES). src and dst must not overlap.
template <int RS_T>
constexpr std::uint16_t rs_encode(RsState<RS_T> &s, const std::uint8_t *src, std::uint8_t *dst,
                                  std::uint16_t count) {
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

} // namespace kf
