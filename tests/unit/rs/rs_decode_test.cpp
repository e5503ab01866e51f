/*
 * Checks the nibble decoder on clean, damaged and truncated strings, looking both at its output
 * and at the working arrays it leaves in the state. A block is held rotated: data from position 0,
 * then zero fill, then parity up to position 14, and a root exponent e points at position 15 - e.
 * Damage beyond the code's reach has a defined result too, which may be wrong data. errors_seen is
 * a flag for the whole string, not a count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "rs/rs_codec.h"
#include "rs_test_util.h"

namespace {

using kf::test::Bytes;
using kf::test::decode;
using kf::test::make_state;
using kf::test::merge;
using kf::test::split;

struct DecodeCase {
    const char *name;
    Bytes coded;    // bytes as sent, split before decoding
    Bytes expected; // bytes after merging the result
    std::int32_t errors_seen;
    Bytes roots; // root exponents the last block's search found
};

template <int RS_T> void run_decode_cases(const std::vector<DecodeCase> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state per case, so the roots compared below cannot come from another case.
        auto s = make_state<RS_T>();
        const auto d = decode(s, split(c.coded));
        EXPECT_EQ(merge(d.data), c.expected);
        EXPECT_EQ(d.errors_seen, c.errors_seen);
        // Clean cases list no roots and skip this comparison.
        if (c.errors_seen != 0) {
            EXPECT_EQ(Bytes(s.rs_correction, s.rs_correction + s.rs_root_count), c.roots);
        }
    }
}

TEST(RsDecode, WorkedExamplesT2) {
    const Bytes abc{0x61, 0x62, 0x63};
    // The roots follow from the damaged places. In "two nibbles" these are data nibbles 0 and 5,
    // so position 5 gives e = 10 and position 0 gives e = 15 and its twin 0. With three errors no
    // root is found and the data comes out as received.
    run_decode_cases<2>({
        {"clean", {0xD5, 0x75, 0x61, 0x62, 0x63}, abc, 0, {}},
        // Root at 1 found as e = 0 (position 15, dropped) and e = 15 (position 0).
        {"first data nibble", {0xD5, 0x75, 0x60, 0x62, 0x63}, abc, 1, {0, 15}},
        {"first parity nibble", {0xD0, 0x75, 0x61, 0x62, 0x63}, abc, 1, {4}},
        {"two nibbles", {0xD5, 0x75, 0x60, 0x62, 0x13}, abc, 1, {0, 10, 15}},
        {"three nibbles, no root", {0xD4, 0x75, 0x41, 0x52, 0x63}, {0x41, 0x52, 0x63}, 1, {}},
    });
}

TEST(RsDecode, WorkedExamplesT1) {
    // Parity starts at position 13 here. In the last case the damage is in parity nibble 1 and
    // data nibble 0, but root 12 points at position 3, so a sound 6 there turns into 5.
    run_decode_cases<1>({
        {"clean", {0xBD, 0x61, 0x62, 0x63}, {0x61, 0x62, 0x63}, 0, {}},
        {"one data nibble", {0xBD, 0x61, 0x63, 0x63}, {0x61, 0x62, 0x63}, 1, {13}},
        // Beyond the code: a single root, a wrong correction, no detection.
        {"two nibbles", {0x8D, 0x62, 0x62, 0x63}, {0x62, 0x52, 0x63}, 1, {12}},
    });
}

TEST(RsDecode, CorrectionForFirstParityNibbleHasValue5AtPosition11) {
    auto s = make_state<2>();
    // Only the parity nibble changed; the correction lands on the parity, not on the output.
    const auto d = decode(s, split({0xD0, 0x75, 0x61, 0x62, 0x63}));
    // Parity begins at position 11 for RS_T = 2, matching root 4, since 15 - 4 = 11.
    EXPECT_EQ(s.rs_codeword[11], 5) << "received 0, corrected by 5";
    EXPECT_EQ(merge(d.data), (Bytes{0x61, 0x62, 0x63}));
}

TEST(RsDecode, RootInZeroFilledPartChangesNothingOutput) {
    auto s = make_state<2>();
    const auto d = decode(s, split({0xD5, 0x75, 0x68, 0x67, 0xF3}));
    EXPECT_EQ(merge(d.data), (Bytes{0x68, 0x67, 0xF3}));
    EXPECT_EQ(d.errors_seen, 1);
    ASSERT_EQ(s.rs_root_count, 1);
    // Positions 6 to 10 are the zero fill between the 6 data nibbles and the parity, so a
    // correction there touches nothing that is output.
    const int q = 15 - s.rs_correction[0];
    EXPECT_GE(q, 6); // m = 6 data nibbles
    EXPECT_LE(q, 10);
}

TEST(RsDecode, BlockDoesNotDependOnEarlierLeftovers) {
    // The "abc" codeword with parity nibble 0 and data nibble 1 damaged, two errors that RS_T = 2
    // can correct.
    const Bytes second{0xD2, 0x75, 0xB1, 0x62, 0x63};
    auto s = make_state<2>();
    decode(s, split({0xD5, 0x75, 0x68, 0x67, 0xF3}));
    EXPECT_EQ(merge(decode(s, split(second)).data), (Bytes{0x61, 0x62, 0x63}));

    // Same with every working array filled with garbage.
    auto dirty = make_state<2>();
    // The fill values are all below 16, so they look like genuine nibbles left by an earlier
    // block.
    std::memset(dirty.rs_codeword, 0x0F, sizeof dirty.rs_codeword);
    std::memset(dirty.rs_syndrome, 0x0B, sizeof dirty.rs_syndrome);
    std::memset(dirty.rs_locator, 0x07, sizeof dirty.rs_locator);
    std::memset(dirty.rs_locator_next, 0x0D, sizeof dirty.rs_locator_next);
    std::memset(dirty.rs_correction, 0x0E, sizeof dirty.rs_correction);
    dirty.rs_degree = 3;
    dirty.rs_root_count = 4;
    const auto d = decode(dirty, split(second));
    EXPECT_EQ(merge(d.data), (Bytes{0x61, 0x62, 0x63}));
    EXPECT_EQ(d.errors_seen, 1);
}

// With RS_T = 1 and S_1 = 0, S_2 != 0 the locator is 1 + S_2 x^2: its derivative is zero, so
// the correction is Omega(a^e) * a^q = a^q. Errors 1 and 9 = a^14 at positions 0 and 1 give
// S_1 = 0, S_2 = 3 = a^4; the root a^e = a^13 (a^(2e) = S_2^-1) and a^2 = 4 goes to position 2.
TEST(RsDecode, ZeroDerivativeAppliesDividend) {
    auto s = make_state<1>();
    Bytes coded(15, 0);
    // The first two entries are parity, so coded[2] is position 0.
    coded[2] = 1;
    coded[3] = 9;
    Bytes expected(13, 0);
    // Both errors stay and the correction adds a third wrong nibble at position 15 - 13 = 2.
    expected[0] = 1;
    expected[1] = 9;
    expected[2] = 4;
    const auto d = decode(s, coded);
    EXPECT_EQ(d.data, expected);
    EXPECT_EQ(d.errors_seen, 1);
    EXPECT_EQ(Bytes(s.rs_correction, s.rs_correction + s.rs_root_count), (Bytes{13}));
}

struct ShortCase {
    const char *name;
    Bytes coded; // nibbles
    std::size_t out_count;
    std::int32_t errors_seen;
};

template <int RS_T> void run_short_cases(const std::vector<ShortCase> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = make_state<RS_T>();
        const auto d = decode(s, c.coded);
        EXPECT_EQ(d.data.size(), c.out_count);
        EXPECT_EQ(d.errors_seen, c.errors_seen);
    }
}

Bytes full_block_then(int extra) {
    auto s = make_state<2>();
    Bytes coded = kf::test::encode(s, Bytes{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5});
    // Appends zeros, which form a valid block without data once there are four of them.
    coded.resize(coded.size() + extra, 0);
    return coded;
}

TEST(RsDecode, ShortStringsT2) {
    // A remainder shorter than the parity yields no data and sets the flag. Exactly 2 * RS_T
    // nibbles count as a block with no data, so its syndromes decide: four zeros pass, {0, 0, 0,
    // 1} does not.
    run_short_cases<2>({
        {"empty", {}, 0, 0},
        {"1 nibble", {1}, 0, 1},
        {"2 nibbles", {1, 2}, 0, 1},
        {"3 nibbles", {0, 0, 0}, 0, 1},
        {"4 zero nibbles: block without data", {0, 0, 0, 0}, 0, 0},
        {"4 nibbles, non-zero syndrome", {0, 0, 0, 1}, 0, 1},
        {"full block", full_block_then(0), 11, 0},
        {"full block and 2 nibbles", full_block_then(2), 11, 1},
        {"full block and 4 zero nibbles", full_block_then(4), 11, 0},
    });
}

TEST(RsDecode, ShortStringsT1) {
    run_short_cases<1>({
        {"empty", {}, 0, 0},
        {"1 nibble", {1}, 0, 1},
        {"2 zero nibbles: block without data", {0, 0}, 0, 0},
        {"3 nibbles: one data nibble", {8, 6, 1}, 1, 0},
        {"full block and 1 nibble", Bytes(16, 0), 13, 1},
    });
}

TEST(RsDecode, ShortRemainderKeepsDataOfEarlierBlocks) {
    auto s = make_state<2>();
    const Bytes data{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
    Bytes coded = kf::test::encode(s, data);
    coded.push_back(7);
    const auto d = decode(s, coded);
    EXPECT_EQ(d.data, data);
    EXPECT_EQ(d.errors_seen, 1);
}

TEST(RsDecode, ErrorsSeenIsClearedByCleanString) {
    auto s = make_state<2>();
    // Starts at 1 to show that the decoder overwrites the flag and does not merge into the old
    // value.
    std::int32_t errors_seen = 1;
    const std::uint8_t coded[10] = {5, 13, 5, 7, 1, 6, 2, 6, 3, 6};
    std::uint8_t out[10];
    EXPECT_EQ(kf::rs_decode(s, coded, out, 10, errors_seen), 6);
    EXPECT_EQ(errors_seen, 0);
}

} // namespace
