// The table-driven rs_encode and rs_decode against their direct forms: every table entry, every
// syndrome vector through the error path, and whole random strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "rs/rs_codec.h"
#include "rs_test_util.h"

namespace {

using kf::test::Bytes;
using kf::test::make_state;

template <int RS_T> kf::RsPacked pack_syndromes(const kf::RsState<RS_T> &s) {
    kf::RsPacked packed = 0;
    for (int i = 1; i <= 2 * RS_T; ++i) {
        packed = kf::RsPacked(packed | s.rs_syndrome[i] << (4 * (i - 1)));
    }
    return packed;
}

// Syndromes are linear in the received nibbles, so a table entry per index and value that
// equals the direct syndromes of the block holding only that nibble makes the XOR of entries
// equal to the direct syndromes of any block. Every block length is tried, since the index
// decides the nibble's place in the rotated codeword.
template <int RS_T> void expect_syndrome_table_matches_direct() {
    constexpr int P = 2 * RS_T;
    auto s = make_state<RS_T>();
    for (int b = P; b <= 15; ++b) {
        for (int i = 0; i < b; ++i) {
            for (int v = 0; v < 16; ++v) {
                Bytes block(b, 0);
                block[i] = std::uint8_t(v);
                kf::rs_fill_codeword(s, block.data(), b);
                kf::rs_compute_syndromes(s);
                ASSERT_EQ(s.rs_syndrome_table[i][v], pack_syndromes(s))
                    << "b=" << b << " i=" << i << " v=" << v;
            }
        }
    }
}

TEST(RsFastPath, SyndromeTableMatchesDirectSyndromesT1) {
    expect_syndrome_table_matches_direct<1>();
}
TEST(RsFastPath, SyndromeTableMatchesDirectSyndromesT2) {
    expect_syndrome_table_matches_direct<2>();
}

// Parity is linear in the data nibbles: each entry against the direct encoder's parity of a
// block of every length whose only non-zero nibble is D[i] = v.
template <int RS_T> void expect_parity_table_matches_direct() {
    constexpr int P = 2 * RS_T;
    constexpr int D = kf::RsState<RS_T>::RS_DATA_NIBBLES;
    auto s = make_state<RS_T>();
    for (int m = 1; m <= D; ++m) {
        for (int i = 0; i < m; ++i) {
            for (int v = 0; v < 16; ++v) {
                Bytes data(m, 0);
                data[i] = std::uint8_t(v);
                Bytes coded(P + m);
                kf::rs_encode_direct(s, data.data(), coded.data(), std::uint16_t(m));
                kf::RsPacked parity = 0;
                for (int j = 0; j < P; ++j) {
                    parity = kf::RsPacked(parity | coded[j] << (4 * j));
                }
                ASSERT_EQ(s.rs_parity_table[i][v], parity) << "m=" << m << " i=" << i << " v=" << v;
            }
        }
    }
}

TEST(RsFastPath, ParityTableMatchesDirectEncoderT1) {
    expect_parity_table_matches_direct<1>();
}
TEST(RsFastPath, ParityTableMatchesDirectEncoderT2) {
    expect_parity_table_matches_direct<2>();
}

// The error path depends on the block only through its syndromes and changes the codeword only
// by XOR, so running it for every syndrome vector on the same codeword covers every input.
// The whole working state must end up identical, leftovers included.
template <int RS_T> void expect_error_path_matches_direct_for_every_syndrome() {
    constexpr int P = 2 * RS_T;
    std::mt19937 rng(99 + RS_T);
    std::uniform_int_distribution<int> nibble(0, 15);
    auto direct = make_state<RS_T>();
    auto fast = make_state<RS_T>();
    int failures = 0;
    for (std::uint32_t packed = 0; packed < (1u << (4 * P)); ++packed) {
        for (auto &x : direct.rs_codeword) {
            x = std::uint8_t(nibble(rng));
        }
        // Leftovers of an earlier block, different in the two states: neither path reads them.
        std::memset(direct.rs_locator, 0x0A, sizeof direct.rs_locator);
        std::memset(fast.rs_locator_next, 0x05, sizeof fast.rs_locator_next);
        std::memset(fast.rs_correction, 0x0C, sizeof fast.rs_correction);
        std::memcpy(fast.rs_codeword, direct.rs_codeword, sizeof fast.rs_codeword);
        direct.rs_syndrome[0] = fast.rs_syndrome[0] = 1;
        for (int i = 1; i <= P; ++i) {
            direct.rs_syndrome[i] = fast.rs_syndrome[i] =
                std::uint8_t((packed >> (4 * (i - 1))) & 0x0F);
        }

        kf::rs_berlekamp_massey(direct);
        kf::rs_chien_search(direct);
        kf::rs_forney(direct);
        kf::rs_correct_codeword(fast);

        const auto same = [](const std::uint8_t *a, const std::uint8_t *b, std::size_t n) {
            return std::memcmp(a, b, n) == 0;
        };
        const bool equal =
            same(direct.rs_codeword, fast.rs_codeword, sizeof direct.rs_codeword) &&
            same(direct.rs_syndrome, fast.rs_syndrome, sizeof direct.rs_syndrome) &&
            same(direct.rs_locator, fast.rs_locator, sizeof direct.rs_locator) &&
            same(direct.rs_locator_next, fast.rs_locator_next, sizeof direct.rs_locator_next) &&
            same(direct.rs_correction, fast.rs_correction, sizeof direct.rs_correction) &&
            direct.rs_degree == fast.rs_degree && direct.rs_root_count == fast.rs_root_count;
        if (!equal) {
            ADD_FAILURE() << "syndromes 0x" << std::hex << packed;
            if (++failures > 10) {
                return;
            }
        }
    }
}

TEST(RsFastPath, ErrorPathMatchesDirectStepsForEverySyndromeT1) {
    expect_error_path_matches_direct_for_every_syndrome<1>();
}
TEST(RsFastPath, ErrorPathMatchesDirectStepsForEverySyndromeT2) {
    expect_error_path_matches_direct_for_every_syndrome<2>();
}

struct Coded {
    Bytes nibbles;
    std::uint16_t result;
};

// Runs an encoder or decoder into a buffer larger than needed, so writes past the result show.
template <class Run> Coded run_into(std::size_t room, Run run) {
    Coded c{Bytes(room + 16, 0xEE), 0};
    c.result = run(c.nibbles.data());
    return c;
}

// Whole strings: encoded by both encoders; then decoded by both decoders as sent, with 0 to
// 2*RS_T + 1 damaged nibbles per block (beyond what the code corrects), cut short by a few
// nibbles (short remainders), and as random nibbles that are no codeword at all.
template <int RS_T> void expect_strings_match_direct(std::mt19937 &rng, int trials) {
    constexpr int P = 2 * RS_T;
    constexpr int D = kf::RsState<RS_T>::RS_DATA_NIBBLES;
    auto direct = make_state<RS_T>();
    auto fast = make_state<RS_T>();
    std::uniform_int_distribution<int> nibble(0, 15), nonzero(1, 15), damage(0, P + 1),
        length(0, 40 * D), cut(0, 16);
    for (int trial = 0; trial < trials; ++trial) {
        Bytes data(length(rng));
        for (auto &x : data) {
            x = std::uint8_t(nibble(rng));
        }
        const auto count = std::uint16_t(data.size());
        const std::size_t room = data.size() + P * (data.size() / D + 1);
        const Coded enc_direct = run_into(room, [&](std::uint8_t *out) {
            return kf::rs_encode_direct(direct, data.data(), out, count);
        });
        const Coded enc_fast = run_into(
            room, [&](std::uint8_t *out) { return kf::rs_encode(fast, data.data(), out, count); });
        ASSERT_EQ(enc_fast.result, enc_direct.result) << "length " << count;
        ASSERT_EQ(enc_fast.nibbles, enc_direct.nibbles) << "length " << count;

        Bytes received(enc_direct.nibbles.begin(), enc_direct.nibbles.begin() + enc_direct.result);
        const int variant = trial % 4;
        if (variant == 1 || variant == 2) {
            for (std::size_t start = 0; start < received.size(); start += 15) {
                const std::size_t b = std::min<std::size_t>(15, received.size() - start);
                std::uniform_int_distribution<std::size_t> position(0, b - 1);
                for (int e = damage(rng); e > 0; --e) {
                    received[start + position(rng)] ^= std::uint8_t(nonzero(rng));
                }
            }
        }
        if (variant == 2) {
            received.resize(received.size() - std::min<std::size_t>(received.size(), cut(rng)));
        }
        if (variant == 3) {
            for (auto &x : received) {
                x = std::uint8_t(nibble(rng));
            }
        }

        const auto n = std::uint16_t(received.size());
        std::int32_t seen_direct = -1, seen_fast = -1;
        const Coded dec_direct = run_into(received.size(), [&](std::uint8_t *out) {
            return kf::rs_decode_direct(direct, received.data(), out, n, seen_direct);
        });
        const Coded dec_fast = run_into(received.size(), [&](std::uint8_t *out) {
            return kf::rs_decode(fast, received.data(), out, n, seen_fast);
        });
        ASSERT_EQ(dec_fast.result, dec_direct.result) << "variant " << variant << " length " << n;
        ASSERT_EQ(dec_fast.nibbles, dec_direct.nibbles) << "variant " << variant << " length " << n;
        ASSERT_EQ(seen_fast, seen_direct) << "variant " << variant << " length " << n;
    }
}

TEST(RsFastPath, RandomStringsMatchDirectFormsT1) {
    std::mt19937 rng(31);
    expect_strings_match_direct<1>(rng, 4000);
}
TEST(RsFastPath, RandomStringsMatchDirectFormsT2) {
    std::mt19937 rng(32);
    expect_strings_match_direct<2>(rng, 4000);
}

// The longest counts: the coded length is kept to 16 bits, and a decoded string of 65535
// nibbles ends in a short remainder.
template <int RS_T> void expect_longest_strings_match_direct() {
    auto direct = make_state<RS_T>();
    auto fast = make_state<RS_T>();
    std::mt19937 rng(5);
    Bytes data(65535);
    for (auto &x : data) {
        x = std::uint8_t(rng() & 0x0F);
    }
    Bytes out_direct(2 * data.size()), out_fast(2 * data.size());
    EXPECT_EQ(kf::rs_encode(fast, data.data(), out_fast.data(), 65535),
              kf::rs_encode_direct(direct, data.data(), out_direct.data(), 65535));
    EXPECT_EQ(out_fast, out_direct);

    std::int32_t seen_direct = -1, seen_fast = -1;
    EXPECT_EQ(kf::rs_decode(fast, data.data(), out_fast.data(), 65535, seen_fast),
              kf::rs_decode_direct(direct, data.data(), out_direct.data(), 65535, seen_direct));
    EXPECT_EQ(out_fast, out_direct);
    EXPECT_EQ(seen_fast, seen_direct);
}

TEST(RsFastPath, LongestStringsMatchDirectFormsT1) {
    expect_longest_strings_match_direct<1>();
}
TEST(RsFastPath, LongestStringsMatchDirectFormsT2) {
    expect_longest_strings_match_direct<2>();
}

} // namespace
