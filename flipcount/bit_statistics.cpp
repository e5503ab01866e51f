#include "flipcount/bit_statistics.h"

#include "stream/fcs.h"

#include <cstring>

namespace kf {

namespace {

// Bits set per byte of a 32-bit word (each byte 0..8), without a library call on processors
// that lack a population count instruction.
uint32_t byte_bit_counts(uint32_t x) {
    x -= (x >> 1) & 0x55555555u;
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    return (x + (x >> 4)) & 0x0F0F0F0Fu;
}

uint32_t load32(const uint8_t *p) {
    uint32_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

} // namespace

StatCounter count_differing_bits(const uint8_t *a, const uint8_t *b, int32_t length) {
    StatCounter count = 0;
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        // Two words' byte counts (each byte at most 16) summed by one multiply.
        const uint32_t bytes = byte_bit_counts(load32(a + i) ^ load32(b + i)) +
                               byte_bit_counts(load32(a + i + 4) ^ load32(b + i + 4));
        count += (bytes * 0x01010101u) >> 24;
    }
    for (; i < length; ++i)
        count += byte_bit_counts(static_cast<uint32_t>(a[i] ^ b[i]));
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
