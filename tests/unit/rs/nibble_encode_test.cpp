/*
 * Checks the conversion between bytes and nibbles, then the encoder built on nibble strings. The
 * encoder cuts the data into blocks of RS_DATA_NIBBLES, the last one possibly shorter, and puts 2
 * * RS_T parity nibbles in front of each block's unchanged data. Worked examples fix exact output,
 * while the templates check coded lengths and the generator's roots for both codes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rs/rs_codec.h"
#include "rs_test_util.h"

namespace {

using kf::test::Bytes;
using kf::test::make_state;
using kf::test::merge;
using kf::test::split;

TEST(Nibble, SplitLowHalfFirst) {
    EXPECT_EQ(split({0xA5}), (Bytes{5, 10}));
    EXPECT_EQ(split({0x61, 0x62, 0x63}), (Bytes{1, 6, 2, 6, 3, 6}));
}

TEST(Nibble, SplitInPlace) {
    std::uint8_t buf[8] = {0x21, 0x43, 0x65, 0x87, 0, 0, 0, 0};
    // The four source bytes share the buffer with the eight results. Writing from the front would
    // overwrite buf[1] with the high half of buf[0] before it was read.
    EXPECT_EQ(kf::nibble_split(buf, buf, 4), 8);
    EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Nibble, EmptySplitWritesNothing) {
    std::uint8_t dst[2] = {0xEE, 0xEE};
    const std::uint8_t src[1] = {0x12};
    EXPECT_EQ(kf::nibble_split(src, dst, 0), 0);
    EXPECT_EQ(dst[0], 0xEE);
}

TEST(Nibble, MergeEvenAndOddCounts) {
    std::uint8_t dst[3] = {0xEE, 0xEE, 0xEE};
    const std::uint8_t two[2] = {5, 10};
    EXPECT_EQ(kf::nibble_merge(two, dst, 2), 1);
    EXPECT_EQ(Bytes(dst, dst + 3), (Bytes{0xA5, 0xEE, 0xEE}));

    const std::uint8_t three[3] = {5, 10, 3};
    // The return value counts whole bytes only, yet the odd last nibble is still written as a byte
    // with a zero high half. A destination therefore needs count / 2 + 1 bytes for odd counts.
    EXPECT_EQ(kf::nibble_merge(three, dst, 3), 1);
    EXPECT_EQ(Bytes(dst, dst + 3), (Bytes{0xA5, 3, 0xEE}));
}

TEST(Nibble, RoundTripOfEveryByte) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = std::uint8_t(i);
    }
    EXPECT_EQ(merge(split(all)), all);
}

struct EncodeCase {
    const char *name;
    Bytes data;  // nibbles
    Bytes coded; // nibbles
};

template <int RS_T> void run_encode_cases(const std::vector<EncodeCase> &cases) {
    // One state serves all cases, so an encoder that relied on leftovers of the previous case
    // would show up here.
    auto s = make_state<RS_T>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kf::test::encode(s, c.data), c.coded);
    }
}

TEST(RsEncode, WorkedExamplesT2) {
    // A lone nibble 1 encodes to the generator itself, since its parity is x^4 mod g. The 12
    // nibbles of "abcdef" fill a block of 11 and leave one over: 6 times the generator gives the
    // second block {1, 5, 14, 8, 6}.
    run_encode_cases<2>({
        {"empty", {}, {}},
        {"single nibble 1", {1}, {7, 8, 12, 13, 1}},
        {"abc", split({0x61, 0x62, 0x63}), {5, 13, 5, 7, 1, 6, 2, 6, 3, 6}},
        {"abcdef", split({0x61, 0x62, 0x63, 0x64, 0x65, 0x66}), {12, 5, 7, 10, 1, 6, 2, 6,  3, 6,
                                                                 4,  6, 5, 6,  6, 1, 5, 14, 8, 6}},
        {"all zero, two blocks", Bytes(13, 0), Bytes(21, 0)},
    });
}

TEST(RsEncode, WorkedExamplesT1) {
    run_encode_cases<1>({
        {"empty", {}, {}},
        {"single nibble 1", {1}, {8, 6, 1}},
        {"abc", split({0x61, 0x62, 0x63}), {13, 11, 1, 6, 2, 6, 3, 6}},
        {"all zero, two blocks", Bytes(14, 0), Bytes(18, 0)},
    });
}

TEST(RsEncode, MergedBytesOfWorkedExamples) {
    auto s2 = make_state<2>();
    auto s1 = make_state<1>();
    EXPECT_EQ(merge(kf::test::encode(s2, split({0x61, 0x62, 0x63}))),
              (Bytes{0xD5, 0x75, 0x61, 0x62, 0x63}));
    EXPECT_EQ(merge(kf::test::encode(s1, split({0x61, 0x62, 0x63}))),
              (Bytes{0xBD, 0x61, 0x62, 0x63}));
    // The first block has 15 nibbles, so the byte 0x16 spans two blocks: 6 is the last data nibble
    // of the first, 1 the first parity nibble of the second.
    EXPECT_EQ(merge(kf::test::encode(s2, split({0x61, 0x62, 0x63, 0x64, 0x65, 0x66}))),
              (Bytes{0x5C, 0xA7, 0x61, 0x62, 0x63, 0x64, 0x65, 0x16, 0xE5, 0x68}));
}

template <int RS_T> void expect_block_boundaries() {
    constexpr int d = kf::RsState<RS_T>::RS_DATA_NIBBLES;
    auto s = make_state<RS_T>();
    for (int n = 0; n <= 3 * d + 2; ++n) {
        const Bytes data(n, 7);
        // Rounds up, so a partial block pays full parity. With d = 11, n = 12 gives 2 blocks and
        // 12 + 8 = 20 nibbles, while n = 0 gives no block at all.
        const int blocks = (n + d - 1) / d;
        EXPECT_EQ(kf::test::encode(s, data).size(), std::size_t(n + 2 * RS_T * blocks)) << n;
    }
}

TEST(RsEncode, CodedLengthAtBlockBoundaries) {
    expect_block_boundaries<1>();
    expect_block_boundaries<2>();
    auto s2 = make_state<2>();
    auto s1 = make_state<1>();
    EXPECT_EQ(kf::test::encode(s2, Bytes(11, 1)).size(), 15u);
    EXPECT_EQ(kf::test::encode(s2, Bytes(12, 1)).size(), 20u);
    EXPECT_EQ(kf::test::encode(s1, Bytes(13, 1)).size(), 15u);
    EXPECT_EQ(kf::test::encode(s1, Bytes(14, 1)).size(), 18u);
}

// Every coded block, read as P[0] + ... + D[m-1] x^(2T+m-1), has roots alpha^1..alpha^2T.
template <int RS_T> void expect_codewords() {
    constexpr int d = kf::RsState<RS_T>::RS_DATA_NIBBLES;
    auto s = make_state<RS_T>();
    Bytes data(3 * d);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = std::uint8_t((i * 7 + 3) % 16);
    }
    // Staying within d keeps the output to one block, which can then be evaluated as a single
    // polynomial of degree size - 1.
    for (int n = 1; n <= d; ++n) {
        const Bytes coded = kf::test::encode(s, Bytes(data.begin(), data.begin() + n));
        for (std::uint8_t e = 1; e <= 2 * RS_T; ++e) {
            EXPECT_EQ(kf::poly_eval(s, coded.data(), std::uint8_t(coded.size() - 1), e), 0)
                << "m=" << n << " e=" << int(e);
        }
        EXPECT_EQ(Bytes(coded.begin() + 2 * RS_T, coded.end()),
                  Bytes(data.begin(), data.begin() + n));
    }
}

TEST(RsEncode, BlocksAreCodewordsCarryingTheData) {
    expect_codewords<1>();
    expect_codewords<2>();
}

} // namespace
