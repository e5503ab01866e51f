// triple_decode, which decides twelve coded bits per lookup, against the bit-by-bit majority.
#include "reference_triple.h"
#include "triprep/triple_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kf {
namespace {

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
        frame.resize(3 * count);
        const std::vector<uint8_t> expected = test::reference_triple_decode(frame);
        ASSERT_EQ(triple_decode(*codec, frame.data(), static_cast<uint16_t>(3 * count)), count);
        for (uint32_t i = 0; i < count; ++i) {
            if (frame[i] != expected[i] && ++failures <= 10)
                ADD_FAILURE() << "group 0x" << std::hex << first + i;
        }
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace kf
