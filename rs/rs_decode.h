// Block decoder: the inverse of rs_encode, correcting up to RS_T nibbles per block.
#pragma once

#include <cstdint>

#include "rs/rs_decode_steps.h"
#include "rs/rs_state.h"

namespace kf {

// Decodes count coded nibbles of src into data nibbles in dst and returns how many were
// written (at most count - 2*RS_T*floor(count / 15)). errors_seen becomes 1 when any block had a
// non-zero syndrome or a remainder shorter than 2*RS_T nibbles ended the string, else 0.
// In rs_codeword a block is rotated: data at 0..m-1, zeros, parity at 15-2T..14.
template <int RS_T>
constexpr std::uint16_t rs_decode(RsState<RS_T> &s, const std::uint8_t *src, std::uint8_t *dst,
                                  std::uint16_t count, std::int32_t &errors_seen) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    errors_seen = 0;
    std::uint16_t result = 0;
    int remaining = count;
    while (remaining > 0) {
        const int b = remaining < 15 ? remaining : 15;
        if (b < P) {
            errors_seen = 1;
            return result;
        }
        const int m = b - P;
        for (int i = 0; i < m; ++i) {
            s.rs_codeword[i] = src[P + i];
        }
        for (int p = m; p < 15 - P; ++p) {
            s.rs_codeword[p] = 0;
        }
        for (int i = 0; i < P; ++i) {
            s.rs_codeword[15 - P + i] = src[i];
        }

        if (rs_compute_syndromes(s) != 0) {
            errors_seen = 1;
            rs_berlekamp_massey(s);
            rs_chien_search(s);
            rs_forney(s);
        }

        for (int i = 0; i < m; ++i) {
            dst[i] = s.rs_codeword[i];
        }
        result = static_cast<std::uint16_t>(result + m);
        dst += m;
        src += b;
        remaining -= b;
    }
    return result;
}

} // namespace kf
