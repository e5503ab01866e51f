// triple_decode, which decides twelve coded bits per lookup, against the bit-by-bit majority.
#include "triprep/triple_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kf {
namespace {

// Bit j of the result is 1 when two or three of bits 3j .. 3j+2 of the group are.
uint8_t majority_bitwise(uint32_t group) {
    uint8_t decoded = 0;
    for (unsigned j = 0; j < 8; ++j) {
        const unsigned ones =
            ((group >> (3 * j)) & 1) + ((group >> (3 * j + 1)) & 1) + ((group >> (3 * j + 2)) & 1);
        decoded = static_cast<uint8_t>(decoded | (ones >= 2 ? 1u : 0u) << j);
    }
    return decoded;
}

// Every output byte depends on its own three input bytes only, so all 2^24 groups cover every
// input. They are decoded in frames of 21845 groups (65535 bytes, the longest frame).
TEST(TripleDecodeTable, EveryGroupMatchesBitwiseMajority) {
    constexpr uint32_t GROUPS = 21845;
    auto codec = std::make_unique<TripleCodec>();
    std::vector<uint8_t> frame(3 * GROUPS);
    int failures = 0;
    for (uint32_t first = 0; first < (1u << 24); first += GROUPS) {
        const uint32_t count = std::min(GROUPS, (1u << 24) - first);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t group = first + i;
            frame[3 * i] = static_cast<uint8_t>(group);
            frame[3 * i + 1] = static_cast<uint8_t>(group >> 8);
            frame[3 * i + 2] = static_cast<uint8_t>(group >> 16);
        }
        ASSERT_EQ(triple_decode(*codec, frame.data(), static_cast<uint16_t>(3 * count)), count);
        for (uint32_t i = 0; i < count; ++i) {
            if (frame[i] != majority_bitwise(first + i) && ++failures <= 10)
                ADD_FAILURE() << "group 0x" << std::hex << first + i;
        }
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace kf
