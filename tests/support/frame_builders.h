#pragma once
// Frames that tests build from others.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kf::test {

// A copy of `frame` with its first `bits` bits inverted, bit 0 of byte 0 first.
inline std::vector<uint8_t> damaged(const std::vector<uint8_t> &frame, int bits) {
    std::vector<uint8_t> out = frame;
    for (int k = 0; k < bits; ++k)
        out[static_cast<size_t>(k / 8)] ^= static_cast<uint8_t>(1u << (k % 8));
    return out;
}

} // namespace kf::test
