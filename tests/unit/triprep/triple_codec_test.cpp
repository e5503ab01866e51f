/*
 * Checks the code that sends every bit three times and decides each group of three by majority on
 * the way back. Bits run from the lowest of each byte upwards, so input bit k becomes coded bits
 * 3k to 3k + 2. The fixture wraps both in-place calls as functions from bytes to bytes, and the
 * tests go from worked values through all byte values to long damaged frames.
 */
#include "reference_triple.h"
#include "test_util.h"
#include "triprep/triple_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace kf {
namespace {

using test::bytes;
using test::hex;
using Bytes = std::vector<uint8_t>;

class TripleCodecTest : public ::testing::Test {
protected:
    Bytes encode(Bytes frame) {
        const auto n = static_cast<uint16_t>(frame.size());
        // The coded form replaces the input in the same buffer, so it is enlarged first and then
        // cut to the length returned.
        frame.resize(3 * frame.size() + 1);
        frame.resize(triple_encode(*codec, frame.data(), n));
        return frame;
    }
    Bytes decode(Bytes frame) {
        frame.resize(triple_decode(*codec, frame.data(), static_cast<uint16_t>(frame.size())));
        return frame;
    }
    std::unique_ptr<TripleCodec> codec = std::make_unique<TripleCodec>();
};

using test::stream_bit;

// In the decodes, 06 holds two set bits of three and gives 1, while 04 holds one and gives 0.
// Coded bytes beyond a multiple of three are ignored.
TEST_F(TripleCodecTest, WorkedExamples) {
    const std::pair<Bytes, const char *> encodes[] = {
        {bytes({0x01}), "07 00 00"},
        {bytes({0x80}), "00 00 E0"},
        {bytes({0x55}), "C7 71 1C"},
        {bytes({0xC0}), "00 00 FC"},
        {bytes({0xFF}), "FF FF FF"},
        {bytes({0x04}), "C0 01 00"},
        {bytes({0x41, 0x42}), "07 00 1C 38 00 1C"},
    };
    for (const auto &[in, out] : encodes)
        EXPECT_EQ(hex(encode(in)), out) << hex(in);
    const std::pair<Bytes, const char *> decodes[] = {
        {bytes({0x06, 0x00, 0x00}), "01"},
        {bytes({0x04, 0x00, 0x00}), "00"},
        {bytes({0x07, 0x00, 0x00, 0xFF}), "01"},
        {bytes({0x0C}), ""},
        {bytes({0x0C, 0x0D}), ""},
        {bytes({0x07, 0, 0, 0x07, 0, 0, 0xFF}), "01 01"},
    };
    for (const auto &[in, out] : decodes)
        EXPECT_EQ(hex(decode(in)), out) << hex(in);
}

TEST_F(TripleCodecTest, EveryByteRepeatsEachBitThrice) {
    for (int b = 0; b < 256; ++b) {
        const Bytes in{static_cast<uint8_t>(b)};
        const Bytes coded = encode(in);
        ASSERT_EQ(coded.size(), 3u);
        for (size_t k = 0; k < 24; ++k)
            ASSERT_EQ(stream_bit(coded, k), stream_bit(in, k / 3)) << b << " bit " << k;
        ASSERT_EQ(decode(coded), in);
    }
}

TEST_F(TripleCodecTest, RoundTripEveryLengthWithOneFlipPerGroup) {
    std::mt19937 rng(3);
    for (size_t len = 1; len <= 8176; len += (len < 300 ? 1 : 97)) {
        Bytes frame(len);
        for (auto &b : frame)
            b = static_cast<uint8_t>(rng());
        ASSERT_EQ(decode(encode(frame)), frame) << len;
        Bytes damaged = encode(frame);
        for (size_t group = 0; group < 8 * len; ++group) {
            // One of the three bits in each group is flipped, so two correct votes remain.
            const size_t bit = 3 * group + rng() % 3;
            damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        }
        ASSERT_EQ(decode(damaged), frame) << len;
    }
}

// With 03 two of the three votes for bit 0 are wrong, so the majority turns 00 into 01.
TEST_F(TripleCodecTest, TwoFlipsInAGroupGiveAWrongBit) {
    Bytes coded = encode(bytes({0x00}));
    coded[0] ^= 0x03; // bits 0 and 1 of group 0
    EXPECT_EQ(hex(decode(coded)), "01");
}

} // namespace
} // namespace kf
