// Block decoder: the inverse of rs_encode, correcting up to RS_T nibbles per block.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "rs/rs_decode_fast_steps.h"
#include "rs/rs_decode_steps.h"
#include "rs/rs_state.h"

namespace kf {

// Puts a received block of b nibbles into rs_codeword, rotated: data at 0..m-1, zeros,
// parity at 15-2T..14.
template <int RS_T>
constexpr void rs_fill_codeword(RsState<RS_T> &s, const std::uint8_t *src, int b) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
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
}

// rs_fill_codeword for a full block.
template <int RS_T> inline void rs_fill_full_codeword(RsState<RS_T> &s, const std::uint8_t *src) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    std::memcpy(s.rs_codeword, src + P, 15 - P);
    std::memcpy(s.rs_codeword + 15 - P, src, P);
}

// Decodes count coded nibbles of src into data nibbles in dst and returns how many were
// written (at most count - 2*RS_T*floor(count / 15)). errors_seen becomes 1 when any block had a
// non-zero syndrome or a remainder shorter than 2*RS_T nibbles ended the string, else 0.
// Direct form: syndromes by polynomial evaluation, every step as written in rs_decode_steps.h.
template <int RS_T>
constexpr std::uint16_t rs_decode_direct(RsState<RS_T> &s, const std::uint8_t *src,
                                         std::uint8_t *dst, std::uint16_t count,
                                         std::int32_t &errors_seen) {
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
        rs_fill_codeword(s, src, b);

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

// Packed syndromes of a full received block, one table entry per nibble.
template <int RS_T, std::size_t... I>
inline RsPacked rs_full_block_syndromes(const RsState<RS_T> &s, const std::uint8_t *src,
                                        std::index_sequence<I...>) {
    return static_cast<RsPacked>((s.rs_syndrome_table[I][src[I] & 0x0F] ^ ...));
}

// One block with non-zero syndromes: corrected in rs_codeword, which leaves the working arrays
// as the direct steps do; the data then go to dst.
template <int RS_T>
inline void rs_correct_block(RsState<RS_T> &s, RsPacked syn, const std::uint8_t *src,
                             std::uint8_t *dst, int b) {
    if (b == 15)
        rs_fill_full_codeword(s, src);
    else
        rs_fill_codeword(s, src, b);
    s.rs_syndrome[0] = 1;
    for (int i = 1; i <= 2 * RS_T; ++i) {
        s.rs_syndrome[i] = static_cast<std::uint8_t>((syn >> (4 * (i - 1))) & 0x0F);
    }
    rs_correct_codeword(s);
    if (b == 15)
        std::memcpy(dst, s.rs_codeword, RsState<RS_T>::RS_DATA_NIBBLES);
    else
        std::memcpy(dst, s.rs_codeword, static_cast<std::size_t>(b - 2 * RS_T));
}

// Same contract and results as rs_decode_direct. Syndromes come from rs_syndrome_table; a
// block whose syndromes are all zero is its own data and is copied without touching the
// working arrays.
template <int RS_T>
inline std::uint16_t rs_decode(RsState<RS_T> &s, const std::uint8_t *src, std::uint8_t *dst,
                               std::uint16_t count, std::int32_t &errors_seen) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    std::int32_t seen = 0;
    int remaining = count;
    std::uint8_t *const start = dst;
    for (; remaining >= 15; remaining -= 15) {
        const RsPacked syn = rs_full_block_syndromes(s, src, std::make_index_sequence<15>{});
        if (syn == 0) {
            std::memcpy(dst, src + P, D);
        } else {
            seen = 1;
            rs_correct_block(s, syn, src, dst, 15);
        }
        src += 15;
        dst += D;
    }
    if (remaining >= P) {
        RsPacked syn = 0;
        for (int i = 0; i < remaining; ++i) {
            syn ^= s.rs_syndrome_table[i][src[i] & 0x0F];
        }
        if (syn == 0) {
            std::memcpy(dst, src + P, static_cast<std::size_t>(remaining - P));
        } else {
            seen = 1;
            rs_correct_block(s, syn, src, dst, remaining);
        }
        dst += remaining - P;
    } else if (remaining > 0) {
        seen = 1;
    }
    errors_seen = seen;
    return static_cast<std::uint16_t>(dst - start);
}

} // namespace kf
