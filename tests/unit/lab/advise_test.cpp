#include "lab/channel/test_frames.h"
#include "lab/link/advise.h"

#include "lab/channel/frames.h"
#include "stream/fcs.h"

#include <gtest/gtest.h>

#include <cctype>

namespace kf::lab {
namespace {

// A row of `intact` of 10000 100-byte frames, coded to `coded` bytes.
ReportRow row(const std::string &module, int depth, uint64_t intact, int coded) {
    PointSetup setup;
    setup.chain.codec.name = module;
    setup.chain.codec.path = module == "none" ? "" : "x";
    setup.chain.codec.has_depth = depth >= 0;
    setup.chain.codec.shape.kind = CodeShape::Kind::Unknown;
    setup.depth = depth;
    setup.channel.kind = ChannelKind::GilbertElliott;
    setup.channel.p_bad = 0.5;
    setup.channel.good_to_bad = 1.0 / 2000;
    setup.channel.bad_to_good = 1.0 / 16;
    setup.length = 100;
    PointResult r;
    r.frames = 10000;
    r.intact = intact;
    r.damaged = r.frames - intact;
    r.coded_length = coded;
    r.channel_bits = r.frames * coded * 8;
    return make_row(setup, r);
}

TEST(Advice, RanksByGoodputAndNamesTheDepthToType) {
    // Goodput = intact share x 98 / coded bytes: fecweave d=32 0.978 x 98/138 = 0.6945,
    // d=16 0.976 x 98/138 = 0.6931 (its interval reaches the best), d=1 0.754 x 98/138 = 0.5355,
    // none 0.60 x 98/100 = 0.588, triprep 0.99 x 98/300 = 0.3234.
    const std::vector<ReportRow> rows = {
        row("fecweave", 1, 7540, 138),  row("fecweave", 16, 9760, 138),
        row("fecweave", 32, 9780, 138), row("none", -1, 6000, 100),
        row("triprep", -1, 9900, 300),
    };
    const Advice advice = rank_advice(rows, AdviceGoal::Goodput);
    ASSERT_EQ(advice.ranked.size(), 5u);
    const char *order[] = {"fecweave d=32", "fecweave d=16", "none", "fecweave d=1", "triprep"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(advice.ranked[i].row.series(), order[i]);
    EXPECT_NEAR(advice.ranked[0].row.goodput, 0.978 * 98 / 138, 1e-12);
    EXPECT_EQ(advice.tied, 2u);
    EXPECT_EQ(advice.recommendation, "fecweave at depth 32");
    EXPECT_EQ(advice.depth_line, "type 32 into the depth field of fecweave on both stations "
                                 "(depths 16 to 32 do as well within the intervals)");
    // The why names the best beside its own depth 1 and the uncoded link.
    EXPECT_NE(advice.why.find("97.8 %"), std::string::npos) << advice.why;
    EXPECT_NE(advice.why.find("fecweave without interleaving 75.4 %"), std::string::npos)
        << advice.why;
    EXPECT_NE(advice.why.find("uncoded 60.0 %"), std::string::npos) << advice.why;
}

TEST(Advice, NoInterleavingClaimWhereDepthOneDoesAsWell) {
    const Advice advice = rank_advice(
        {row("fecweave", 1, 9800, 138), row("fecweave", 8, 9810, 138)}, AdviceGoal::Goodput);
    ASSERT_EQ(advice.ranked.size(), 2u);
    EXPECT_EQ(advice.tied, 2u);
    EXPECT_EQ(advice.why.find("spreads each burst"), std::string::npos) << advice.why;
    EXPECT_NE(advice.why.find("the depth makes no difference"), std::string::npos) << advice.why;
}

TEST(Advice, CleanChannelAdvisesNoCoding) {
    const Advice advice = rank_advice({row("fecplain", -1, 10000, 138), row("none", -1, 9990, 100)},
                                      AdviceGoal::Goodput);
    ASSERT_FALSE(advice.ranked.empty());
    EXPECT_EQ(advice.recommendation, "none");
    EXPECT_EQ(advice.depth_line, "load no coding module");
    EXPECT_EQ(advice.tied, 1u);
    EXPECT_TRUE(rank_advice({}, AdviceGoal::Goodput).ranked.empty());
}

TEST(Advice, DeliveryRanksByFramesIntactNotByRate) {
    // The rows of the goodput ranking above: without retries the strongest code wins.
    const std::vector<ReportRow> rows = {
        row("fecweave", 1, 7540, 138),  row("fecweave", 16, 9760, 138),
        row("fecweave", 32, 9780, 138), row("none", -1, 6000, 100),
        row("triprep", -1, 9900, 300),
    };
    const Advice advice = rank_advice(rows, AdviceGoal::Delivery);
    ASSERT_EQ(advice.ranked.size(), 5u);
    const char *order[] = {"triprep", "fecweave d=32", "fecweave d=16", "fecweave d=1", "none"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(advice.ranked[i].row.series(), order[i]);
    EXPECT_EQ(advice.tied, 1u); // 99.0 % [98.8, 99.2] against 97.8 % [97.5, 98.1]
    EXPECT_EQ(advice.recommendation, "triprep");
    // On a clean channel a code that delivers as much is no reason to code: none is best.
    const Advice clean = rank_advice({row("fecplain", -1, 10000, 138), row("none", -1, 10000, 100)},
                                     AdviceGoal::Delivery);
    EXPECT_EQ(clean.recommendation, "none");
}

TEST(Advice, NoAdviceWhereNothingIsDelivered) {
    const Advice dead = rank_advice({row("fecplain", -1, 0, 138), row("none", -1, 0, 100)});
    EXPECT_EQ(dead.ranked.size(), 2u);
    EXPECT_FALSE(dead.delivered);
    EXPECT_TRUE(dead.recommendation.empty());
    // One frame through is enough to advise.
    EXPECT_TRUE(rank_advice({row("fecplain", -1, 1, 138), row("none", -1, 0, 100)}).delivered);
}

TEST(TestFrames, Ax25UiFrameByHand) {
    Rng rng(1);
    const std::vector<uint8_t> f = make_test_frame(FrameShape::Ax25, 30, rng);
    ASSERT_EQ(f.size(), 30u);
    // "CQ" and "TEST" shifted left by one, padded with spaces (0x40); SSID bytes 0x60 and
    // 0x60 | 1 << 1 | end bit; UI control, no layer 3.
    const std::vector<uint8_t> header = {0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0x60, 0xA8,
                                         0x8A, 0xA6, 0xA8, 0x40, 0x40, 0x63, 0x03, 0xF0};
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 16), header);
    for (size_t i = 16; i < 28; ++i)
        EXPECT_TRUE(std::isalnum(f[i]) || f[i] == ' ') << i;
    EXPECT_EQ(fcs_compute(f.data(), 28), f[28] | f[29] << 8);
}

} // namespace
} // namespace kf::lab
