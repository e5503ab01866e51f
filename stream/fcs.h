#pragma once
// Frame check sequence: CRC-16/X-25, stored low byte first.
#include <cstdint>

namespace kf {

// One byte into the check register, byte-wise and table-free; the byte enters at the top.
constexpr uint16_t fcs_update(uint16_t r, uint8_t b) {
    const uint8_t lo = static_cast<uint8_t>(r & 0xFF);
    const uint8_t hi = static_cast<uint8_t>(r >> 8);
    const uint8_t x = static_cast<uint8_t>(lo ^ (lo << 4));
    const uint8_t new_lo = static_cast<uint8_t>(hi ^ static_cast<uint8_t>(x << 3) ^ (x >> 4));
    const uint8_t new_hi = static_cast<uint8_t>(x ^ (x >> 5) ^ b);
    return static_cast<uint16_t>(new_lo | (new_hi << 8));
}

// 1 when the last two bytes of the frame (length >= 2) are the FCS of the bytes before them.
constexpr int fcs_check(const uint8_t *frame, int32_t length) {
    uint16_t r = static_cast<uint16_t>(~(frame[0] | (frame[1] << 8)));
    for (int32_t i = 2; i < length; ++i)
        r = fcs_update(r, frame[i]);
    return r == 0xFFFF ? 1 : 0;
}

} // namespace kf
