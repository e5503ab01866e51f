#include "lab/channel/channel.h"
#include "lab/channel/rng.h"
#include "lab/link/theory.h"

#include "channel_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kf::lab {
namespace {

using test::bsc;
using test::gilbert_elliott;

// The error pattern of `frames` frames of `bytes` zero bytes, as one bit vector.
std::vector<bool> error_pattern(Channel &channel, size_t frames, size_t bytes) {
    std::vector<bool> bits;
    bits.reserve(frames * bytes * 8);
    std::vector<uint8_t> frame(bytes);
    for (size_t f = 0; f < frames; ++f) {
        std::fill(frame.begin(), frame.end(), 0);
        const uint64_t flips = channel.corrupt(frame.data(), bytes);
        uint64_t counted = 0;
        for (size_t i = 0; i < bytes * 8; ++i) {
            const bool e = (frame[i / 8] >> (i % 8)) & 1;
            counted += e;
            bits.push_back(e);
        }
        EXPECT_EQ(flips, counted);
    }
    return bits;
}

TEST(BinarySymmetricChannel, ErrorRateAndIndependence) {
    for (double p : {1e-4, 1e-2, 0.3}) {
        auto channel = make_channel(bsc(p), 1.0, 42);
        const auto bits = error_pattern(*channel, 20000, 25);
        const double n = static_cast<double>(bits.size());
        uint64_t errors = 0, pairs = 0;
        for (size_t i = 0; i < bits.size(); ++i) {
            errors += bits[i];
            pairs += i + 1 < bits.size() && bits[i] && bits[i + 1];
        }
        // Within 4.5 standard deviations of the binomial counts.
        EXPECT_NEAR(errors / n, p, 4.5 * std::sqrt(p * (1 - p) / n)) << "p=" << p;
        // Neighbouring bits in error together as often as independence says (p^2), where
        // enough such pairs are expected for the normal bound.
        const double q = p * p;
        if (q * n >= 100) {
            EXPECT_NEAR(pairs / n, q, 4.5 * std::sqrt(q * (1 - q) / n)) << "p=" << p;
        }
    }
}

TEST(BinarySymmetricChannel, NoErrorsAndAllErrors) {
    std::vector<uint8_t> frame(64, 0x5A);
    EXPECT_EQ(make_channel(bsc(0), 1.0, 1)->corrupt(frame.data(), frame.size()), 0u);
    EXPECT_EQ(frame, std::vector<uint8_t>(64, 0x5A));
    EXPECT_EQ(make_channel(bsc(1), 1.0, 1)->corrupt(frame.data(), frame.size()), 64u * 8);
    EXPECT_EQ(frame, std::vector<uint8_t>(64, 0xA5));
}

// The channel is one bit stream: how it is cut into frames changes nothing.
TEST(Channels, ErrorPatternDoesNotDependOnFrameBoundaries) {
    for (const ChannelParams &params : {bsc(0.01), gilbert_elliott(1e-3, 0.3, 12, 300)}) {
        auto whole = make_channel(params, 1.0, 7);
        auto cut = make_channel(params, 1.0, 7);
        EXPECT_EQ(error_pattern(*whole, 1, 70000), error_pattern(*cut, 10000, 7)) << params.label();
    }
}

// A replayed trace comes out as it is, from one place on and from its start again after its
// end, whatever bit counts the frames have; the bits past a frame's last stay as they are.
TEST(ReplayChannel, LaysTheTraceOverTheBitsInOrder) {
    Rng rng(17);
    for (size_t length : {5, 64, 997}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> one_per_bit(length);
        for (auto &e : one_per_bit)
            e = rng.next() % 3 == 0;
        ChannelParams params;
        params.kind = ChannelKind::Replay;
        params.trace = std::make_shared<const ErrorBits>(one_per_bit);
        auto channel = make_channel(params, 1.0, 3);
        std::vector<uint8_t> seen;
        for (int f = 0; f < 200; ++f) {
            const uint64_t bits = rng.next() % 300;
            std::vector<uint8_t> frame(bits / 8 + 2);
            for (auto &b : frame)
                b = static_cast<uint8_t>(rng.next());
            const auto sent = frame;
            const uint64_t flips = channel->corrupt_bits(frame.data(), bits);
            uint64_t counted = 0;
            for (uint64_t i = 0; i < frame.size() * 8; ++i) {
                const bool e = ((frame[i / 8] ^ sent[i / 8]) >> (i % 8)) & 1;
                if (i >= bits) {
                    ASSERT_FALSE(e) << "bit " << i << " past the frame's " << bits;
                    continue;
                }
                counted += e;
                seen.push_back(e);
            }
            EXPECT_EQ(flips, counted);
        }
        bool found = false;
        for (size_t start = 0; start < length && !found; ++start) {
            found = true;
            for (size_t i = 0; i < seen.size() && found; ++i)
                found = seen[i] == one_per_bit[(start + i) % length];
        }
        EXPECT_TRUE(found);
    }
}

// Runs of errors of a channel whose bad state always errs and good state never does are its
// bursts, and the runs between them its gaps.
TEST(GilbertElliottChannel, MeanBurstAndGapLengths) {
    const double burst = 8, gap = 200;
    auto channel = make_channel(gilbert_elliott(0, 1, burst, gap), 1.0, 3);
    const auto bits = error_pattern(*channel, 4000, 1000);
    std::vector<double> bursts, gaps;
    size_t run = 0;
    for (size_t i = 1; i < bits.size(); ++i) {
        ++run;
        if (bits[i] != bits[i - 1]) {
            (bits[i - 1] ? bursts : gaps).push_back(static_cast<double>(run));
            run = 0;
        }
    }
    // Drop the first run, cut by the start of the stream.
    ASSERT_GT(bursts.size(), 1000u);
    auto check_mean = [](std::vector<double> runs, double mean) {
        runs.erase(runs.begin());
        double sum = 0;
        for (double r : runs)
            sum += r;
        // Sojourns are geometric: variance mean^2 - mean.
        const double sd = std::sqrt((mean * mean - mean) / static_cast<double>(runs.size()));
        EXPECT_NEAR(sum / static_cast<double>(runs.size()), mean, 4.5 * sd);
    };
    check_mean(bursts, burst);
    check_mean(gaps, gap);
    uint64_t errors = 0;
    for (bool b : bits)
        errors += b;
    EXPECT_NEAR(errors / static_cast<double>(bits.size()), burst / (burst + gap), 0.003);
}

// Mean error rate b pb / (b + g) + g pg / (b + g), with the interval from batch means since
// errors come in bursts.
TEST(GilbertElliottChannel, MeanErrorRate) {
    const ChannelParams params = gilbert_elliott(1e-3, 0.2, 20, 2000);
    const double expected = params.bit_error_probability(1.0);
    EXPECT_NEAR(expected, (1e-3 * 2000 + 0.2 * 20) / 2020, 1e-15);
    auto channel = make_channel(params, 1.0, 11);
    constexpr int BATCHES = 100;
    std::vector<double> rates;
    std::vector<uint8_t> frame(125000);
    for (int b = 0; b < BATCHES; ++b) {
        std::fill(frame.begin(), frame.end(), 0);
        rates.push_back(static_cast<double>(channel->corrupt(frame.data(), frame.size())) /
                        (frame.size() * 8.0));
    }
    double mean = 0, var = 0;
    for (double r : rates)
        mean += r / BATCHES;
    for (double r : rates)
        var += (r - mean) * (r - mean) / (BATCHES - 1);
    EXPECT_NEAR(mean, expected, 4.5 * std::sqrt(var / BATCHES));
}

TEST(AwgnChannel, HardDecisionErrorRateFollowsTheCodeRate) {
    ChannelParams params;
    params.kind = ChannelKind::Awgn;
    params.ebn0_db = 4;
    const double rate = 100.0 / 138;
    const double p = awgn_bit_error(4, rate);
    EXPECT_DOUBLE_EQ(params.bit_error_probability(rate), p);
    auto channel = make_channel(params, rate, 5);
    const auto bits = error_pattern(*channel, 2000, 138);
    uint64_t errors = 0;
    for (bool b : bits)
        errors += b;
    const double n = static_cast<double>(bits.size());
    EXPECT_NEAR(errors / n, p, 4.5 * std::sqrt(p * (1 - p) / n));
}

TEST(GilbertElliottChannel, ParsesMeanLengthsAndTransitionProbabilities) {
    ChannelParams params;
    std::string error;
    ASSERT_TRUE(parse_gilbert_elliott("pg=1e-5,pb=0.1,burst=10,gap=1000", params, error)) << error;
    EXPECT_DOUBLE_EQ(params.bad_to_good, 0.1);
    EXPECT_DOUBLE_EQ(params.good_to_bad, 0.001);
    EXPECT_DOUBLE_EQ(params.p_bad, 0.1);
    ASSERT_TRUE(parse_gilbert_elliott("pg=0,pb=1,gb=0.01,bg=0.5", params, error)) << error;
    EXPECT_DOUBLE_EQ(params.mean_burst(), 2);
    EXPECT_DOUBLE_EQ(params.mean_gap(), 100);
    for (const char *bad :
         {"pg=0,pb=1,burst=10", "pg=0,pb=2,burst=10,gap=10", "pg=0,pb=1,burst=0.5,gap=10",
          "pg=x,pb=1,burst=2,gap=10", "pg=0,pb=1,burst=2,gap=10,foo=1", "pg=0,pb=1,gb=0,bg=0.5",
          "pg=1e-5,pb=0.1,burst=16,gap=2000,gb=0.1", "pg=0,pb=1,burst=2,bg=0.5",
          "pg=0,pg=0.1,pb=1,burst=2,gap=10", "pg=nan,pb=1,burst=2,gap=10",
          "pg=0,pb=1,burst=inf,gap=10", "pg=0,pb=-0.1,gb=0.1,bg=0.5", ""})
        EXPECT_FALSE(parse_gilbert_elliott(bad, params, error)) << bad;
}

// Burst channels of one mean: p = pg + (pb - pg) s with s = burst / (burst + gap). For pg = 0,
// pb = 0.5, p = 0.004: s = 0.008 and gap = burst * 0.992 / 0.008 = 124 burst; bursts 1..64:3
// are 1, 8 and 64 bits.
TEST(GilbertElliottChannel, BurstFamilyKeepsTheMean) {
    std::vector<ChannelParams> family;
    std::string error;
    ASSERT_TRUE(parse_burst_family("pg=0,pb=0.5,p=0.004,bursts=1..64:3", family, error)) << error;
    ASSERT_EQ(family.size(), 3u);
    const double bursts[] = {1, 8, 64};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(family[i].mean_burst(), bursts[i], 1e-9);
        EXPECT_NEAR(family[i].mean_gap(), 124 * bursts[i], 1e-6);
        EXPECT_NEAR(family[i].bit_error_probability(1.0), 0.004, 1e-12);
    }
    const char *refused[] = {
        "pg=0,pb=0.5,p=0.6,bursts=8",       // the mean above pb
        "pg=0,pb=0.5,p=0.004",              // no bursts
        "pg=0,pb=0.5,p=0.004,bursts=0.5",   // a burst shorter than a bit
        "pg=0,pb=0.5,p=0.4,bursts=1",       // less than one bit between bursts
        "pg=0,pb=0.5,p=0.004,bursts=8,q=1", // an unknown key
    };
    for (const char *text : refused)
        EXPECT_FALSE(parse_burst_family(text, family, error)) << text;
}

} // namespace
} // namespace kf::lab
