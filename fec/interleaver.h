#pragma once
// Block interleaving of a coded nibble stream: d codewords written as rows, read by columns.
#include <cstdint>

namespace kf {

inline constexpr uint16_t INTERLEAVE_MAX_DEPTH = 64;
inline constexpr uint16_t INTERLEAVE_ROW_NIBBLES = 15;

// Depths 0 and above INTERLEAVE_MAX_DEPTH leave the buffer unchanged.
void interleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth);
void deinterleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth);

enum class InterleaveWay { Interleave, Deinterleave };

// The count nibbles of the bytes src (nibble_split's order) permuted as interleave_nibbles or
// deinterleave_nibbles would permute them, one nibble per byte in dst: the split and the
// permutation in one pass. src and dst must not overlap.
template <InterleaveWay way>
void permute_split(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth);

// The same permutation packed into bytes in dst as nibble_merge packs them (count even): split,
// permutation and merge in one, a codeword pair at a time where the depth allows. src and dst
// must not overlap.
template <InterleaveWay way>
void permute_bytes(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth);

// Depths that leave every count unchanged: 0, 1 and above INTERLEAVE_MAX_DEPTH.
constexpr bool interleave_identity(uint16_t depth) {
    return depth <= 1 || depth > INTERLEAVE_MAX_DEPTH;
}

} // namespace kf
