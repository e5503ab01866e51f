// Field tables, generator polynomial g(x) = (x + a^1)(x + a^2)...(x + a^(2*RS_T)) and the
// per-position syndrome and parity tables of the block codec.
#pragma once

#include <cstdint>

#include "rs/gf16.h"
#include "rs/poly.h"
#include "rs/rs_state.h"

namespace kf {

// Position in the rotated codeword of nibble i of a received block: parity nibbles go to
// the top (15 - 2T + i), data nibbles to the bottom (i - 2T).
template <int RS_T> constexpr int rs_received_position(int i) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    return i < P ? 15 - P + i : i - P;
}

// Fills both tables with the direct forms: poly_eval on single-nibble codewords for the
// syndromes, poly_mod of single-nibble data for the parity.
template <int RS_T> constexpr void rs_fill_block_tables(RsState<RS_T> &s) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    for (int i = 0; i < 15; ++i) {
        for (int v = 0; v < 16; ++v) {
            std::uint8_t word[15] = {};
            word[rs_received_position<RS_T>(i)] = static_cast<std::uint8_t>(v);
            RsPacked packed = 0;
            for (int k = 1; k <= P; ++k) {
                const std::uint8_t syn = poly_eval(s, word, 14, static_cast<std::uint8_t>(k));
                packed = static_cast<RsPacked>(packed | syn << (4 * (k - 1)));
            }
            s.rs_syndrome_table[i][v] = packed;
        }
    }
    for (int i = 0; i < RsState<RS_T>::RS_DATA_NIBBLES; ++i) {
        for (int v = 0; v < 16; ++v) {
            std::uint8_t word[15] = {};
            word[P + i] = static_cast<std::uint8_t>(v);
            poly_mod(word, 14, s.rs_generator, P);
            RsPacked packed = 0;
            for (int j = 0; j < P; ++j) {
                packed = static_cast<RsPacked>(packed | word[j] << (4 * j));
            }
            s.rs_parity_table[i][v] = packed;
        }
    }
}

// The byte tables of two blocks from the nibble tables: nibble k of a pair's string belongs to
// the first block when k < per_block, else to the second at k - per_block.
template <int RS_T> constexpr void rs_fill_pair_tables(RsState<RS_T> &s) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    const auto parity = [&](int k, int v) {
        return k < D ? RsPairPacked{s.rs_parity_table[k][v]}
                     : RsPairPacked{s.rs_parity_table[k - D][v]} << 16;
    };
    const auto syndromes = [&](int k, int v) {
        return k < 15 ? RsPairPacked{s.rs_syndrome_table[k][v]}
                      : RsPairPacked{s.rs_syndrome_table[k - 15][v]} << 16;
    };
    for (int v = 0; v < 256; ++v) {
        for (int q = 0; q < D; ++q) {
            s.rs_pair_parity_table[q][v] = parity(2 * q, v & 0x0F) ^ parity(2 * q + 1, v >> 4);
        }
        for (int q = 0; q < 15; ++q) {
            s.rs_pair_syndrome_table[q][v] =
                syndromes(2 * q, v & 0x0F) ^ syndromes(2 * q + 1, v >> 4);
        }
    }
}

template <int RS_T> constexpr void rs_setup(RsState<RS_T> &s) {
    gf_fill_tables(s);

    std::uint8_t *g = s.rs_generator;
    g[0] = s.gf_exp[1];
    g[1] = 1;
    for (int i = 2; i <= 2 * RS_T; ++i) {
        const std::uint8_t f[2] = {s.gf_exp[i], 1};
        poly_mul_trunc<RS_T>(g, static_cast<std::uint8_t>(i - 1), f, 1);
    }
    g[2 * RS_T] = 1;

    rs_fill_block_tables(s);
    rs_fill_pair_tables(s);
}

} // namespace kf
