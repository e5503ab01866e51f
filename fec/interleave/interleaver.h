#pragma once
// Block interleaving of a coded nibble stream: d codewords written as rows, read by columns.
// reference.cpp holds the reference form, one nibble per byte; the modules run the fast forms,
// each for the depths it serves: even_depths.h (2 to 64, fused with the codec) and
// odd_depths.cpp (3 to 63, on coded bytes). Every fast form is tested against the reference.
#include <cstdint>

namespace kf {

inline constexpr uint16_t INTERLEAVE_MAX_DEPTH = 64;
inline constexpr uint16_t INTERLEAVE_ROW_NIBBLES = 15;

// Depths that leave every count unchanged: 0, 1 and above INTERLEAVE_MAX_DEPTH.
constexpr bool interleave_identity(uint16_t depth) {
    return depth <= 1 || depth > INTERLEAVE_MAX_DEPTH;
}

enum class InterleaveWay { Interleave, Deinterleave };

// The reference: count nibbles, one per byte, permuted in place.
void interleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth);
void deinterleave_nibbles(uint8_t *buffer, uint16_t count, uint16_t depth);

// The reference on packed bytes (nibble_split's order, count even): the nibbles of src split,
// permuted as above and merged into dst. Any depth. src and dst must not overlap.
template <InterleaveWay way>
void permute_bytes_reference(const uint8_t *src, uint8_t *dst, uint16_t count, uint16_t depth);

// The fast form of the odd depths 3 to 63 on packed bytes, count even and above depth: the
// same bytes as permute_bytes_reference. src and dst must not overlap.
template <InterleaveWay way>
void permute_odd_depths(const uint8_t *src, uint8_t *dst, uint32_t count, uint32_t depth);

} // namespace kf
