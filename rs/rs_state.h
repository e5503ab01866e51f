// Working storage and build constants of the shortened Reed-Solomon code over GF(16).
#pragma once

#include <cstdint>

#include "rs/gf16.h"

namespace kf {

// Syndromes S_1 .. S_2T packed into one word, S_i in bits 4(i-1) .. 4i-1; parity nibbles
// P[0] .. P[2T-1] packed the same way, P[j] in bits 4j .. 4j+3.
using RsPacked = std::uint16_t;
// The packed values of two consecutive full blocks: the first block's in bits 0..15, the
// second's in bits 16..31.
using RsPairPacked = std::uint32_t;

// One record per loaded module, zero-initialised (RsState<T> s{}) and filled by rs_setup.
// The codec is not re-entrant: encoder and decoder share rs_codeword and the decoder's arrays.
template <int RS_T> struct RsState : GfTables {
    static_assert(RS_T >= 1 && 2 * RS_T < 15, "RS_T out of range for a 15-nibble codeword");

    static constexpr int RS_PARITY_NIBBLES = 2 * RS_T;
    static constexpr int RS_BLOCK_NIBBLES = 15;
    static constexpr int RS_DATA_NIBBLES = RS_BLOCK_NIBBLES - RS_PARITY_NIBBLES;
    static constexpr int RS_POLY_ENTRIES = 2 * RS_T + 1;

    std::uint8_t rs_generator[RS_POLY_ENTRIES];
    std::uint8_t rs_codeword[RS_BLOCK_NIBBLES];
    // Entry 0 is 1, entry i the syndrome S_i: read as a polynomial, 1 + S(x).
    std::uint8_t rs_syndrome[RS_POLY_ENTRIES];
    // Error locator; holds the error evaluator once rs_forney has started.
    std::uint8_t rs_locator[RS_POLY_ENTRIES];
    // Locator as Berlekamp-Massey updates it; holds its derivative once rs_forney has started.
    std::uint8_t rs_locator_next[RS_POLY_ENTRIES];
    // Berlekamp-Massey correction polynomial; after rs_chien_search the root exponents found.
    std::uint8_t rs_correction[RS_POLY_ENTRIES];
    // Locator length L; rs_forney replaces it by the degree of the derivative, L - 1.
    std::uint8_t rs_degree;
    std::uint8_t rs_root_count;

    // Both are linear in the nibbles, so a block's syndromes are the XOR of one entry per
    // received nibble and its parity the XOR of one entry per data nibble.
    // rs_syndrome_table[i][v]: packed syndromes of nibble value v at index i of a received
    // block (parity first, then data), taken at its place in the rotated codeword.
    RsPacked rs_syndrome_table[RS_BLOCK_NIBBLES][16];
    // rs_parity_table[i][v]: packed parity of a block whose only non-zero data nibble is
    // D[i] = v.
    RsPacked rs_parity_table[RS_DATA_NIBBLES][16];

    // Two full blocks side by side hold 2 * RS_DATA_NIBBLES data nibbles, RS_DATA_NIBBLES whole
    // bytes, and 30 coded nibbles, 15 whole bytes; these tables take one such byte, two nibbles,
    // per lookup. rs_pair_parity_table[q][v]: the parities of both blocks from data byte q = v.
    RsPairPacked rs_pair_parity_table[RS_DATA_NIBBLES][256];
    // rs_pair_syndrome_table[q][v]: the syndromes of both blocks from coded byte q = v.
    RsPairPacked rs_pair_syndrome_table[RS_BLOCK_NIBBLES][256];
};

} // namespace kf
