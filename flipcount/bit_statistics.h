#pragma once
// Bit error counting against the last intact frame.
#include "frame/statistics_window.h"

#include <array>
#include <cstdint>

namespace kf {

inline constexpr int32_t REFERENCE_FRAME_SIZE = 4096;
inline constexpr int32_t MIN_COUNTED_FRAME = 4;

struct BitStatistics {
    StatCounter total_bits = 0;
    StatCounter error_bits = 0;
    int32_t reference_len = 0;
    std::array<uint8_t, REFERENCE_FRAME_SIZE> reference_frame{};
};

// Counts one received frame of at least MIN_COUNTED_FRAME bytes; 1 when its check sequence holds.
// An intact frame longer than the reference buffer cannot serve as the reference: it leaves no
// reference at all, so later frames are never compared with a stale or partial one.
int32_t count_frame_bits(BitStatistics &stats, const uint8_t *frame, int32_t length);

// Number of differing bits of two byte strings.
StatCounter count_differing_bits(const uint8_t *a, const uint8_t *b, int32_t length);

} // namespace kf
