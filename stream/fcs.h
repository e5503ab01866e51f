#pragma once
// Frame check sequence: CRC-16/X-25, stored low byte first.
#include <array>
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

// Direct form of fcs_check: the whole frame through fcs_update, starting from the complement of
// its first two bytes; the register ends at 0xFFFF exactly when the check sequence holds.
constexpr int fcs_check_direct(const uint8_t *frame, int32_t length) {
    uint16_t r = static_cast<uint16_t>(~(frame[0] | (frame[1] << 8)));
    for (int32_t i = 2; i < length; ++i)
        r = fcs_update(r, frame[i]);
    return r == 0xFFFF ? 1 : 0;
}

// Slicing-by-8 tables of the reflected CRC (polynomial 0x8408): table[0][b] is the register
// after byte b enters an all-zero register, table[k] the same byte followed by k zero bytes.
using FcsTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr FcsTables fcs_make_tables() {
    FcsTables t{};
    for (int b = 0; b < 256; ++b) {
        uint16_t r = static_cast<uint16_t>(b);
        for (int k = 0; k < 8; ++k)
            r = static_cast<uint16_t>((r & 1) ? (r >> 1) ^ 0x8408 : r >> 1);
        t[0][b] = r;
    }
    for (int k = 1; k < 8; ++k)
        for (int b = 0; b < 256; ++b)
            t[k][b] = static_cast<uint16_t>((t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF]);
    return t;
}

inline constexpr FcsTables FCS_TABLES = fcs_make_tables();

// CRC-16/X-25 of n bytes: eight bytes per step, then byte by byte.
constexpr uint16_t fcs_compute(const uint8_t *data, int32_t n) {
    const auto &t = FCS_TABLES;
    uint16_t crc = 0xFFFF;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint8_t *p = data + i;
        crc =
            static_cast<uint16_t>(t[7][p[0] ^ (crc & 0xFF)] ^ t[6][p[1] ^ (crc >> 8)] ^ t[5][p[2]] ^
                                  t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; i < n; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ data[i]) & 0xFF]);
    return static_cast<uint16_t>(~crc);
}

// Writes the FCS of the frame's first `content` bytes after them, low byte first: the host's
// side, since the modules never make one.
constexpr void fcs_append(uint8_t *frame, int32_t content) {
    const uint16_t fcs = fcs_compute(frame, content);
    frame[content] = static_cast<uint8_t>(fcs & 0xFF);
    frame[content + 1] = static_cast<uint8_t>(fcs >> 8);
}

// 1 when the last two bytes of the frame (length >= 2) are the FCS of the bytes before them;
// the same result as fcs_check_direct for every frame.
constexpr int fcs_check(const uint8_t *frame, int32_t length) {
    const uint16_t stored = static_cast<uint16_t>(frame[length - 2] | (frame[length - 1] << 8));
    return fcs_compute(frame, length - 2) == stored ? 1 : 0;
}

} // namespace kf
