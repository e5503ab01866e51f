#include "flipcount/bit_statistics.h"

#include "stream/fcs.h"

#include <bit>
#include <cstring>

namespace kf {

StatCounter count_differing_bits(const uint8_t *a, const uint8_t *b, int32_t length) {
    StatCounter count = 0;
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        count += std::popcount(x ^ y);
    }
    for (; i < length; ++i)
        count += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
    return count;
}

int32_t count_frame_bits(BitStatistics &stats, const uint8_t *frame, int32_t length) {
    counter_increment(stats.total_bits, 8 * static_cast<StatCounter>(length));
    if (fcs_check(frame, length) == 1) {
        if (length <= REFERENCE_FRAME_SIZE) {
            stats.reference_len = length;
            std::memcpy(stats.reference_frame.data(), frame, static_cast<size_t>(length));
        } else {
            stats.reference_len = 0;
        }
        return 1;
    }
    if (stats.reference_len == 0 || stats.reference_len != length)
        return 0;
    const StatCounter differing = count_differing_bits(frame, stats.reference_frame.data(), length);
    if (differing < 3 * static_cast<StatCounter>(stats.reference_len))
        counter_increment(stats.error_bits, differing);
    return 0;
}

} // namespace kf
