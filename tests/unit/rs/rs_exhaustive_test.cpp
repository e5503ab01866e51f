/*
 * Tries whole classes of correctable damage by brute force: encode a block, XOR errors into a
 * copy, decode, and require the original data with errors_seen set. Single errors are covered for
 * both codes at every block length, double errors for a full block with RS_T = 2. One state is
 * reused throughout, so each decode also starts from the leftovers of the one before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rs/rs_codec.h"
#include "rs_test_util.h"

namespace {

using kf::test::Bytes;
using kf::test::make_state;

// Repeatable data without randomness, kept to nibble range by the final mod. pattern(3, 3) is {15,
// 11, 9}.
Bytes pattern(int n, int seed) {
    Bytes data(n);
    for (int i = 0; i < n; ++i) {
        data[i] = std::uint8_t((seed * 5 + i * 11 + (i * i) % 7) % 16);
    }
    return data;
}

// Every single-nibble error, at every position of a block of every data length and with every
// non-zero value, is corrected and reported.
template <int RS_T> void expect_all_single_errors_corrected() {
    constexpr int D = kf::RsState<RS_T>::RS_DATA_NIBBLES;
    auto s = make_state<RS_T>();
    int failures = 0;
    for (int m = 1; m <= D; ++m) {
        const Bytes data = pattern(m, m);
        const Bytes coded = kf::test::encode(s, data);
        for (std::size_t pos = 0; pos < coded.size(); ++pos) {
            // Starts at 1, as XOR with 0 would leave the block undamaged.
            for (std::uint8_t v = 1; v < 16; ++v) {
                Bytes damaged = coded;
                damaged[pos] ^= v;
                const auto d = kf::test::decode(s, damaged);
                if (d.data != data || d.errors_seen != 1) {
                    ADD_FAILURE() << "m=" << m << " pos=" << pos << " value=" << int(v);
                    // Gives up at the eleventh failure, so a broken decoder does not flood the
                    // log.
                    if (++failures > 10) {
                        return;
                    }
                }
            }
        }
    }
}

TEST(RsExhaustive, EverySingleErrorT1) {
    expect_all_single_errors_corrected<1>();
}
TEST(RsExhaustive, EverySingleErrorT2) {
    expect_all_single_errors_corrected<2>();
}

TEST(RsExhaustive, EveryErrorPairInFullBlockT2) {
    auto s = make_state<2>();
    int failures = 0;
    for (int seed : {0, 1}) {
        // The all-zero block encodes to zeros, so the received string is the error pattern itself.
        const Bytes data = seed == 0 ? Bytes(11, 0) : pattern(11, 3);
        const Bytes coded = kf::test::encode(s, data);
        // The loops below index positions 0 to 14, so a shorter block must stop the test here.
        ASSERT_EQ(coded.size(), 15u);
        for (int p1 = 0; p1 < 15; ++p1) {
            // Starting past p1 takes each pair of positions once: 105 pairs times 225 value pairs,
            // 23625 decodes per codeword.
            for (int p2 = p1 + 1; p2 < 15; ++p2) {
                for (int v1 = 1; v1 < 16; ++v1) {
                    for (int v2 = 1; v2 < 16; ++v2) {
                        Bytes damaged = coded;
                        damaged[p1] ^= std::uint8_t(v1);
                        damaged[p2] ^= std::uint8_t(v2);
                        const auto d = kf::test::decode(s, damaged);
                        if (d.data != data || d.errors_seen != 1) {
                            ADD_FAILURE() << "seed=" << seed << " positions " << p1 << "," << p2
                                          << " values " << v1 << "," << v2;
                            if (++failures > 10) {
                                return;
                            }
                        }
                    }
                }
            }
        }
    }
}

} // namespace
