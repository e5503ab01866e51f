#include "lab/link/theory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kf::lab {
namespace {

CodeShape rs(int t) {
    CodeShape s;
    s.kind = CodeShape::Kind::ReedSolomon;
    s.rs_t = t;
    s.rs_data_nibbles = 15 - 2 * t;
    return s;
}

TEST(Theory, CodedLengthsOfTheFrameFormats) {
    struct Case {
        int t, frame, coded;
    } cases[] = {{2, 1, 3}, {2, 2, 4}, {2, 5, 7}, {2, 6, 10}, {2, 100, 138},
                 {1, 1, 2}, {1, 2, 3}, {1, 6, 7}, {1, 7, 9},  {1, 100, 116}};
    for (const auto &c : cases)
        EXPECT_EQ(coded_length(rs(c.t), c.frame), c.coded) << "t=" << c.t << " n=" << c.frame;
    CodeShape triple;
    triple.kind = CodeShape::Kind::Triple;
    EXPECT_EQ(coded_length(triple, 100), 300);
    EXPECT_FALSE(coded_length(CodeShape{}, 100).has_value());
}

// Expected values worked out by hand from the textbook formulas.
TEST(Theory, FrameSuccessAgainstHandComputedValues) {
    // 4 bytes uncoded at p = 0.01: 0.99^32.
    EXPECT_NEAR(uncoded_frame_success(4, 0.01), 0.72498033595785, 1e-12);
    // One byte, three copies of each bit, p = 0.1: a bit is wrong with 3(0.01)(0.9) + 0.001 =
    // 0.028, so 0.972^8.
    EXPECT_NEAR(triple_frame_success(1, 0.1), 0.79676476352475, 1e-12);
    // A full codeword at a nibble error probability of 0.1 (p = 1 - 0.9^(1/4)), two errors
    // corrected: 0.9^15 + 15 (0.1) 0.9^14 + 105 (0.01) 0.9^13.
    EXPECT_NEAR(rs_codeword_success(15, 2, 1 - std::pow(0.9, 0.25)), 0.81593893089361, 1e-12);
    // 100 bytes at p = 1e-3: 200 nibbles are 18 codewords of 15 and one of 6 (t = 2), or 15
    // codewords of 15 and one of 7 (t = 1).
    EXPECT_NEAR(rs_frame_success(100, 2, 11, 1e-3), 0.99949548192498, 1e-12);
    EXPECT_NEAR(rs_frame_success(100, 1, 13, 1e-3), 0.97568006385927, 1e-12);
}

TEST(Theory, FrameSuccessAtTheEndsOfTheRange) {
    for (const CodeShape &shape : {rs(1), rs(2)}) {
        EXPECT_DOUBLE_EQ(*frame_success(shape, 100, 0.0), 1.0);
        EXPECT_NEAR(*frame_success(shape, 100, 0.5), 0.0, 1e-12);
    }
    // A codeword with no more nibbles than it corrects never fails.
    EXPECT_DOUBLE_EQ(rs_codeword_success(2, 2, 0.4), 1.0);
    EXPECT_FALSE(frame_success(CodeShape{}, 100, 0.01).has_value());
}

TEST(Theory, GaussianTailAndHardDecisionBpsk) {
    EXPECT_DOUBLE_EQ(q_function(0), 0.5);
    EXPECT_NEAR(q_function(1), 0.15865525393146, 1e-13);
    EXPECT_NEAR(q_function(3), 0.0013498980316301, 1e-15);
    // Uncoded BPSK reaches 1e-5 near 9.6 dB.
    EXPECT_NEAR(awgn_bit_error(9.6, 1.0), 9.736176018578e-06, 1e-15);
    // The code rate scales Eb/N0: rate 1/2 at 3 dB equals rate 1 at 0 dB.
    EXPECT_NEAR(awgn_bit_error(10 * std::log10(2.0), 0.5), awgn_bit_error(0, 1), 1e-15);
}

TEST(Theory, WilsonIntervals) {
    struct Case {
        uint64_t x, n;
        double low, high;
    } cases[] = {
        {0, 10, 0.0, 0.27753279986289},
        {5, 10, 0.23659309051256, 0.76340690948744},
        {10, 10, 0.72246720013711, 1.0},
    };
    for (const auto &c : cases) {
        const Interval ci = wilson_interval(c.x, c.n);
        EXPECT_NEAR(ci.low, c.low, 1e-12) << c.x << "/" << c.n;
        EXPECT_NEAR(ci.high, c.high, 1e-12) << c.x << "/" << c.n;
    }
    const Interval none = wilson_interval(0, 0);
    EXPECT_EQ(none.low, 0);
    EXPECT_EQ(none.high, 1);
}

} // namespace
} // namespace kf::lab
