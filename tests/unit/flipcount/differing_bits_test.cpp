// The word-wise bit count against a bit-by-bit count, at every length around the word steps.
#include "flipcount/bit_statistics.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

kf::StatCounter differing_bits_one_by_one(const uint8_t *a, const uint8_t *b, int32_t length) {
    kf::StatCounter count = 0;
    for (int32_t i = 0; i < length; ++i)
        for (int bit = 0; bit < 8; ++bit)
            count += ((a[i] ^ b[i]) >> bit) & 1;
    return count;
}

TEST(DifferingBits, EveryLengthAndDensity) {
    std::mt19937 rng(1404);
    std::vector<uint8_t> a(80), b(80);
    // Densities from no flips to all bits flipped, so that every byte count 0..8 occurs.
    for (int density = 0; density <= 8; ++density)
        for (int32_t length = 0; length <= 72; ++length)
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < a.size(); ++i) {
                    a[i] = static_cast<uint8_t>(rng());
                    uint8_t flips = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        if (static_cast<int>(rng() % 8) < density)
                            flips = static_cast<uint8_t>(flips | 1 << bit);
                    b[i] = static_cast<uint8_t>(a[i] ^ flips);
                }
                // Offsets 0..3 so that the words are also read unaligned.
                const int offset = round % 4;
                ASSERT_EQ(kf::count_differing_bits(a.data() + offset, b.data() + offset, length),
                          differing_bits_one_by_one(a.data() + offset, b.data() + offset, length))
                    << "length " << length << ", density " << density;
            }
    std::vector<uint8_t> zeros(4096, 0), ones(4096, 0xFF);
    EXPECT_EQ(kf::count_differing_bits(zeros.data(), ones.data(), 4096), 8 * 4096);
}

} // namespace
