/*
 * Checks the frame check sequence code against independent calculations: a reference CRC, a
 * bit-by-bit register step and the direct register form. Frames carry their two check bytes at the
 * end, low byte first, and the check returns 1 for a match and 0 otherwise. Random inputs use
 * fixed seeds, so a failure repeats.
 */
#include "reference_fcs.h"
#include "stream/fcs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kf {
namespace {

using test::crc_x25;
using test::with_fcs;

int check(const std::vector<uint8_t> &frame) {
    return fcs_check(frame.data(), static_cast<int32_t>(frame.size()));
}

TEST(Fcs, CheckValueOfTheDigits) {
    std::vector<uint8_t> digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc_x25(digits), 0x906E);
    auto good = digits;
    // 0x906E goes on the wire as 6E 90; the swapped frame pins that order.
    good.insert(good.end(), {0x6E, 0x90});
    auto swapped = digits;
    swapped.insert(swapped.end(), {0x90, 0x6E});
    EXPECT_EQ(check(good), 1);
    EXPECT_EQ(check(swapped), 0);
}

// With no content the CRC's initial 0xFFFF is only inverted, giving 0, so 00 00 is the one valid
// pair.
TEST(Fcs, TwoByteFramePassesOnlyWhenZero) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(check({static_cast<uint8_t>(a), static_cast<uint8_t>(b)}), a == 0 && b == 0)
                << a << "," << b;
}

TEST(Fcs, MatchesReferenceCrcAndDetectsEverySingleBitFlip) {
    std::mt19937 rng(7);
    for (size_t len = 2; len <= 40; ++len) {
        std::vector<uint8_t> content(len);
        for (auto &b : content)
            b = static_cast<uint8_t>(rng());
        const auto frame = with_fcs(content);
        ASSERT_EQ(check(frame), 1) << len;
        // Runs over the two check bytes as well as the content.
        for (size_t bit = 0; bit < frame.size() * 8; ++bit) {
            auto damaged = frame;
            damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            ASSERT_EQ(check(damaged), 0) << len << " bit " << bit;
        }
    }
}

TEST(Fcs, UpdateEqualsBitwiseStep) {
    for (uint32_t r = 0; r < 0x10000; r += 7)
        for (int b = 0; b < 256; b += 5) {
            uint16_t expect = static_cast<uint16_t>(r);
            for (int k = 0; k < 8; ++k) {
                const bool low = expect & 1;
                // Data bits enter at bit 15, lowest first, and the bit shifted out decides the
                // XOR, so it is saved beforehand. From register 0, byte 0x01 becomes 0x8000, then
                // seven plain shifts leave 0x0100.
                expect = static_cast<uint16_t>((expect >> 1) | (((b >> k) & 1) << 15));
                if (low)
                    expect ^= 0x8408;
            }
            ASSERT_EQ(fcs_update(static_cast<uint16_t>(r), static_cast<uint8_t>(b)), expect);
        }
}

// The table-driven check against the direct register form: every length up to a few slices past
// the eight-byte step, frames that pass, frames with one byte changed, and random frames.
TEST(Fcs, CheckEqualsDirectForm) {
    std::mt19937 rng(11);
    for (size_t len = 2; len <= 70; ++len)
        for (int trial = 0; trial < 64; ++trial) {
            std::vector<uint8_t> frame(len);
            for (auto &b : frame)
                b = static_cast<uint8_t>(rng());
            // Odd trials stay random; of the even ones, multiples of four stay valid and the
            // others are damaged. The XOR value is 1 to 255, never 0, so the byte really changes.
            if (trial % 2 == 0) {
                frame = with_fcs(std::vector<uint8_t>(frame.begin(), frame.end() - 2));
                if (trial % 4 == 2)
                    frame[rng() % len] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
            ASSERT_EQ(check(frame), fcs_check_direct(frame.data(), static_cast<int32_t>(len)))
                << len << " trial " << trial;
        }
}

} // namespace
} // namespace kf
