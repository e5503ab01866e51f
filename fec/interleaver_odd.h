#pragma once
// The packed-byte interleaver's odd depths, which permute_bytes hands on, and the rows of whole
// pairs of spans, through which the codec interleaves the larger odd depths itself.
#include "fec/interleaver.h"

#include <cstdint>

namespace kf {

// permute_bytes for an odd depth from 3 to 63 and count > depth.
template <InterleaveWay way>
void permute_odd_bytes(const uint8_t *src, uint8_t *dst, uint32_t count, uint32_t depth);

// A pair of spans at an odd depth d is d codeword pairs, 15 d bytes. Byte k of its row r holds
// nibble r of codewords 2 k and 2 k + 1; read as nibbles, row r is row r of the first span
// followed by row r of the second. Rows of up to ODD_CHUNK_PAIRS columns lie ODD_ROW_STRIDE bytes
// apart, with room after the columns for the loads and stores below.
inline constexpr uint32_t ODD_CHUNK_PAIRS = 128;
inline constexpr uint32_t ODD_ROW_ROOM = 48;
inline constexpr uint32_t ODD_ROW_STRIDE = ODD_CHUNK_PAIRS + ODD_ROW_ROOM;

// The 15 d bytes of a pair of spans at out from its rows (its d columns at rows); stores reach up
// to 16 bytes past them, loads up to 17 bytes past the columns.
void span_pair_from_rows(const uint8_t *rows, uint8_t *out, uint32_t depth);

// Its rows from the 15 d bytes at in; loads reach up to 32 bytes past them, stores up to 16 bytes
// past the columns.
void span_pair_to_rows(const uint8_t *in, uint8_t *rows, uint32_t depth);

} // namespace kf
