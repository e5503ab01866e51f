#pragma once
// Test frames and KISS framing on the host side.
#include "lab/channel/rng.h"

#include <cstddef>
#include <cstdint>

namespace kf::lab {

inline constexpr uint8_t FEND = 0xC0;
inline constexpr uint8_t FESC = 0xDB;
inline constexpr uint8_t TFEND = 0xDC;
inline constexpr uint8_t TFESC = 0xDD;

// CRC-16/X-25 of the bytes (fewer than 2^31; the lab's frames are at most 64 KiB), as the
// modules compute it.
uint16_t crc16_x25(const uint8_t *data, size_t length);
// Fills `length` bytes (at least 2): random content ending in its FCS, low byte first.
void make_frame(Rng &rng, uint8_t *frame, size_t length);

// Writes FEND, the escaped frame and FEND to out (room for 2 * length + 2); returns the count.
size_t kiss_escape(const uint8_t *frame, size_t length, uint8_t *out);

// The frames of an escaped stream: how many non-empty frames it closes, and the first of them
// unescaped into `first` (room for `length` bytes) with its length.
struct KissScan {
    int frames = 0;
    size_t first_length = 0;
};
KissScan kiss_unescape_first(const uint8_t *stream, size_t length, uint8_t *first);

} // namespace kf::lab
