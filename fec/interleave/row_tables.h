#pragma once
// The codec's tables for codeword pairs held as rows, as the even depths send them: byte r holds
// nibble r of the first codeword (low half) and of the second (high half). They belong to the
// interleaver's fused forms, which alone read them; the codec's own state stays as it is.
#include "rs/rs_setup.h"

#include <bit>
#include <cstdint>

namespace kf {

template <int RS_T> struct WeaveState : RsState<RS_T> {
    // rs_row_parity_table[q][v]: the parity rows 0 .. RS_PARITY_NIBBLES - 1 from data byte
    // q = v, as bytes in row order read as one word. rs_row_syndrome_table[r][v]: both blocks'
    // syndromes, packed as in rs_pair_syndrome_table, from row r = v.
    std::uint32_t rs_row_parity_table[RsState<RS_T>::RS_DATA_NIBBLES][256];
    RsPairPacked rs_row_syndrome_table[RsState<RS_T>::RS_BLOCK_NIBBLES][256];
};

// The codec's setup, then the row tables from its pair tables: the first block's parity
// nibble j and the second's make parity row j.
template <int RS_T> constexpr void weave_setup(WeaveState<RS_T> &s) {
    rs_setup(s);
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    for (int v = 0; v < 256; ++v) {
        for (int q = 0; q < RsState<RS_T>::RS_DATA_NIBBLES; ++q) {
            const RsPairPacked pair = s.rs_pair_parity_table[q][v];
            std::uint8_t rows[4] = {};
            for (int j = 0; j < P; ++j) {
                rows[j] = static_cast<std::uint8_t>(((pair >> (4 * j)) & 0x0F) |
                                                    ((pair >> (16 + 4 * j)) & 0x0F) << 4);
            }
            s.rs_row_parity_table[q][v] = std::bit_cast<std::uint32_t>(rows);
        }
        for (int r = 0; r < 15; ++r) {
            s.rs_row_syndrome_table[r][v] = RsPairPacked{s.rs_syndrome_table[r][v & 0x0F]} |
                                            RsPairPacked{s.rs_syndrome_table[r][v >> 4]} << 16;
        }
    }
}

} // namespace kf
