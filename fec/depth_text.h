#pragma once
// The interleaving depth typed into the statistics window.
#include <cstdint>

namespace kf {

// Room for the depth text: at most 15 characters are read.
inline constexpr int DEPTH_TEXT_SIZE = 16;

// Decimal conversion as the C library's: leading white space, an optional sign, then digits up
// to the first other character; no digits give 0. A value beyond the 32-bit range is clamped to
// it instead of overflowing. The depth is the result's low 16 bits.
uint16_t depth_from_text(const char *text);

} // namespace kf
