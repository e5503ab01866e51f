#pragma once
// The packed-byte interleaver's odd depths, which permute_bytes hands on.
#include "fec/interleaver.h"

#include <cstdint>

namespace kf {

// permute_bytes for an odd depth from 3 to 63 and count > depth.
template <InterleaveWay way>
void permute_odd_bytes(const uint8_t *src, uint8_t *dst, uint32_t count, uint32_t depth);

} // namespace kf
