#pragma once
// Block interleaving of a coded nibble stream: d codewords written as rows, read by columns.
#include <cstdint>

namespace kf {

inline constexpr uint16_t INTERLEAVE_MAX_DEPTH = 64;
inline constexpr uint16_t INTERLEAVE_ROW_NIBBLES = 15;

// Depths 0 and above INTERLEAVE_MAX_DEPTH leave the buffer unchanged.
void interleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth);
void deinterleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth);

} // namespace kf
