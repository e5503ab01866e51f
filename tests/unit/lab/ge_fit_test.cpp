#include "lab/channel/frames.h"
#include "lab/channel/kiss_port.h"
#include "lab/link/capture.h"
#include "lab/link/ge_fit.h"
#include "stream/fcs.h"

#include "channel_fixtures.h"
#include "reference_baum_welch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace kf::lab {
namespace {

std::vector<uint8_t> draw_errors(const ChannelParams &params, uint64_t bits, uint64_t seed) {
    std::vector<uint8_t> packed((bits + 7) / 8, 0);
    make_channel(params, 1.0, seed)->corrupt_bits(packed.data(), bits);
    std::vector<uint8_t> errors(bits);
    for (uint64_t i = 0; i < bits; ++i)
        errors[i] = (packed[i >> 3] >> (i & 7)) & 1;
    return errors;
}

using test::gilbert_elliott;

// Baum-Welch recovers the channel that drew the sequence. About 1000 bursts of the first
// channel: the mean burst and gap lengths have a relative standard deviation near 3 %, the
// bad state's error probability (16000 bits) near 1 %; the good state's 20 errors near 22 %.
// The fit, which steps over stretches without errors, gives what Baum-Welch bit by bit gives:
// burst channels, a plain binary symmetric one, errors on the first and the last bit, a
// sequence without bursts.
TEST(GilbertElliottFit, SameAsBaumWelchBitByBit) {
    ChannelParams bsc;
    bsc.p = 1e-3;
    std::vector<std::vector<uint8_t>> sequences = {
        draw_errors(gilbert_elliott(1e-4, 0.3, 4, 2000), 300000, 5),
        draw_errors(gilbert_elliott(1e-3, 0.5, 30, 800), 200000, 6),
        draw_errors(bsc, 100000, 7),
    };
    std::vector<uint8_t> ends(5000, 0);
    ends.front() = ends.back() = ends[1] = ends[2500] = ends[2503] = 1;
    sequences.push_back(ends);
    std::vector<uint8_t> lone(20000, 0);
    for (size_t i = 0; i < lone.size(); i += 997)
        lone[i] = 1;
    sequences.push_back(lone);
    for (size_t k = 0; k < sequences.size(); ++k) {
        SCOPED_TRACE(k);
        const GilbertElliottFit fit = fit_gilbert_elliott(sequences[k], 32);
        const kf::test::ReferenceFit want = kf::test::reference_baum_welch(sequences[k], 32);
        EXPECT_NEAR(fit.iterations, want.iterations, 1);
        EXPECT_NEAR(fit.log_likelihood, want.log_likelihood, 1e-9 * std::abs(want.log_likelihood));
        for (const auto &[got, expected] :
             {std::pair{fit.params.p_good, want.p_good}, std::pair{fit.params.p_bad, want.p_bad},
              std::pair{fit.params.good_to_bad, want.good_to_bad},
              std::pair{fit.params.bad_to_good, want.bad_to_good}})
            EXPECT_NEAR(got, expected, 1e-6 * expected);
    }
}

TEST(GilbertElliottFit, RecoversTheChannelThatDrewTheErrors) {
    const struct {
        ChannelParams truth;
        uint64_t bits;
        double length_tolerance, pb_tolerance, pg_factor;
    } cases[] = {
        {gilbert_elliott(1e-5, 0.5, 16, 2000), 2000000, 0.12, 0.05, 2.0},
        {gilbert_elliott(1e-4, 0.2, 50, 5000), 3000000, 0.15, 0.06, 1.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.truth.label());
        const auto errors = draw_errors(c.truth, c.bits, 99);
        const GilbertElliottFit fit = fit_gilbert_elliott(errors);
        EXPECT_TRUE(fit.converged);
        const ChannelParams &p = fit.params;
        EXPECT_NEAR(p.mean_burst() / c.truth.mean_burst(), 1, c.length_tolerance);
        EXPECT_NEAR(p.mean_gap() / c.truth.mean_gap(), 1, c.length_tolerance);
        EXPECT_NEAR(p.p_bad / c.truth.p_bad, 1, c.pb_tolerance);
        EXPECT_GT(p.p_good, c.truth.p_good / c.pg_factor);
        EXPECT_LT(p.p_good, c.truth.p_good * c.pg_factor);
        // The approximate intervals hold the truth at these sizes.
        const FitIntervals in = fit_intervals(fit);
        EXPECT_LE(in.burst.low, c.truth.mean_burst());
        EXPECT_GE(in.burst.high, c.truth.mean_burst());
        EXPECT_LE(in.p_bad.low, c.truth.p_bad);
        EXPECT_GE(in.p_bad.high, c.truth.p_bad);
    }
}

TEST(GilbertElliottFit, ErrorRateIntervalWidensForBurstsWithinFrames) {
    // 1000 frames of 100 bits; every tenth frame holds 10 errors in a row: p = 0.01. Batches:
    // counts 10 (100 frames) and 0 (900), variance 100 * 0.09 * 1000/999; half width
    // 1.96 * sqrt(9.009 / 1000) / 100 = 0.00186. Wilson over 100000 bits is narrower.
    std::vector<uint8_t> errors(100000, 0);
    for (int f = 0; f < 1000; f += 10)
        for (int i = 0; i < 10; ++i)
            errors[f * 100 + 40 + i] = 1;
    const ErrorRate r = error_rate(errors, 100);
    EXPECT_DOUBLE_EQ(r.p, 0.01);
    EXPECT_NEAR(r.interval.low, 0.01 - 0.00186, 2e-5);
    EXPECT_NEAR(r.interval.high, 0.01 + 0.00186, 2e-5);
}

TEST(GilbertElliottFit, HistogramsByHand) {
    // Errors at 0, 1, 3 (a burst of 4 bits), then 100 (alone), then 200 and 240.
    std::vector<uint8_t> errors(300, 0);
    for (int i : {0, 1, 3, 100, 200, 240})
        errors[i] = 1;
    const RunHistograms h = run_histograms(errors, 32);
    // Runs: 1 (bin 0), 96 (bin 6), 99 (bin 6), 39 (bin 5); adjacent errors make no run.
    ASSERT_EQ(h.gaps.size(), 7u);
    EXPECT_EQ(h.gaps[0], 1);
    EXPECT_EQ(h.gaps[5], 1);
    EXPECT_EQ(h.gaps[6], 2);
    // Bursts: 0..3 (4 bits, bin 2), 100 (1 bit, bin 0), 200 and 240 are 40 apart: two lone.
    ASSERT_EQ(h.bursts.size(), 3u);
    EXPECT_EQ(h.bursts[0], 3);
    EXPECT_EQ(h.bursts[2], 1);
}

// A capture file as a station writes it: the reference frame repeated, some copies with bits
// flipped, one of another length; through the standard KISS port adapter as well.
TEST(Capture, ErrorSequenceOfARepeatedFrame) {
    Rng rng(5);
    std::vector<uint8_t> reference(20);
    make_frame(rng, reference.data(), reference.size());
    reference[3] = FEND; // escaping on the way through the file
    reference[4] = FESC;
    fcs_append(reference.data(), 18);

    const auto dir = std::filesystem::temp_directory_path() / "kf_capture_test";
    std::filesystem::create_directories(dir);
    for (int port : {-1, 3}) {
        SCOPED_TRACE(port);
        std::vector<uint8_t> file;
        auto write = [&](std::vector<uint8_t> frame) {
            if (port >= 0)
                frame = *kiss_frame_from_module(frame, port);
            kiss_append(frame.data(), frame.size(), file);
        };
        for (int i = 0; i < 5; ++i)
            write(reference);
        auto damaged = reference;
        damaged[0] ^= 0x01; // bit 0
        damaged[3] ^= 0x80; // bit 31
        write(damaged);
        write({1, 2, 3, 4});
        const auto path = (dir / ("cap" + std::to_string(port))).string();
        std::FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);

        Capture capture;
        std::string error;
        ASSERT_TRUE(read_capture(path, port, capture, error)) << error;
        // A KISS port's frames come without their FCS.
        const size_t length = port >= 0 ? 18 : 20;
        EXPECT_EQ(capture.reference,
                  std::vector<uint8_t>(reference.begin(), reference.begin() + length));
        EXPECT_EQ(capture.reference_count, 5u);
        EXPECT_EQ(capture.reference_fcs_good, port < 0);
        EXPECT_EQ(capture.compared, 6u);
        EXPECT_EQ(capture.other_length, 1u);
        ASSERT_EQ(capture.errors.size(), 6u * length * 8);
        EXPECT_EQ(capture.error_count, 2u);
        EXPECT_EQ(capture.errors[5 * length * 8 + 0], 1);
        EXPECT_EQ(capture.errors[5 * length * 8 + 31], 1);
    }
    std::filesystem::remove_all(dir);
}

// Frames sent in two lengths in turn, as gen --coded-lengths sends them: each length keeps its
// own count of frames sent, kept and intact, and the errors of its kept frames aligned frame by
// frame, whatever arrived in between (a fragment, a frame missing). Replayed, a frame of a
// length takes one of those fates: lost as often as they were, else exactly one kept frame's
// errors.
TEST(Capture, FramesOfTwoLengthsKeepTheirFatesApart) {
    Rng rng(9);
    FrameStore sent, received;
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 6; ++i) {
        frames.emplace_back(i % 2 == 0 ? 20 : 30);
        make_frame(rng, frames.back().data(), frames.back().size());
        sent.add(frames.back().data(), frames.back().size());
    }
    auto receive = [&](std::vector<uint8_t> f) { received.add(f.data(), f.size()); };
    receive(frames[0]);
    auto damaged = frames[1];
    damaged[0] ^= 0x01;  // bit 0
    damaged[29] ^= 0x80; // bit 239, the frame's last
    receive(damaged);
    receive({1, 2, 3, 4, 5}); // frame 2 arrived as a fragment
    receive(frames[3]);
    damaged = frames[4];
    damaged[2] ^= 0x10; // bit 20
    receive(damaged);
    // frame 5 missing
    Capture capture;
    std::string error;
    ASSERT_TRUE(analyse_capture(received, capture, &sent, error)) << error;
    ASSERT_EQ(capture.by_length.size(), 2u);
    const LengthErrors &short_frames = capture.by_length[0], &long_frames = capture.by_length[1];
    EXPECT_EQ(short_frames.length, 20u);
    EXPECT_EQ(long_frames.length, 30u);
    for (const auto *l : {&short_frames, &long_frames}) {
        EXPECT_EQ(l->sent, 3u);
        EXPECT_EQ(l->kept, 2u);
        EXPECT_EQ(l->intact, 1u);
        ASSERT_EQ(l->errors.size(), 2 * l->length * 8);
    }
    EXPECT_EQ(short_frames.errors.count(), 1u);
    EXPECT_EQ(short_frames.errors[20 * 8 + 20], 1);
    EXPECT_EQ(long_frames.errors.count(), 2u);
    EXPECT_EQ(long_frames.errors[0], 1);
    EXPECT_EQ(long_frames.errors[239], 1);

    const FrameReplay replay(capture.by_length);
    EXPECT_EQ(replay.find(20), &replay.lengths()[0]);
    EXPECT_EQ(replay.find(25), nullptr);
    Rng draws(3);
    int lost = 0, clean = 0, both_flips = 0;
    constexpr int N = 3000;
    for (int i = 0; i < N; ++i) {
        std::vector<uint8_t> f(30, 0);
        uint64_t flips = 0;
        if (!FrameReplay::corrupt(*replay.find(30), draws, f.data(), flips)) {
            ++lost;
            EXPECT_EQ(flips, 0u);
            continue;
        }
        if (flips == 0)
            ++clean;
        else if (flips == 2 && f[0] == 0x01 && f[29] == 0x80)
            ++both_flips;
    }
    EXPECT_EQ(lost + clean + both_flips, N) << "only the captured patterns come out";
    EXPECT_NEAR(lost, N / 3, 100);
    EXPECT_NEAR(clean, N / 3, 100);

    // A length sent and never kept is held as all lost, not left to the loss per byte.
    LengthErrors never_kept;
    never_kept.length = 40;
    never_kept.sent = 4;
    const FrameReplay none_arrived({never_kept});
    ASSERT_NE(none_arrived.find(40), nullptr);
    std::vector<uint8_t> f(40, 0);
    uint64_t flips = 0;
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(FrameReplay::corrupt(*none_arrived.find(40), draws, f.data(), flips));
}

// Where most frames are lost, the next that arrives may come hundreds of frames after the last
// matched: it is still matched with its own (and one that is near none stays unmatched).
TEST(Capture, AFrameFarBeyondTheLastMatchIsMatched) {
    Rng rng(4);
    FrameStore sent, received;
    std::vector<std::vector<uint8_t>> frames(600, std::vector<uint8_t>(40));
    for (auto &f : frames) {
        make_frame(rng, f.data(), f.size());
        sent.add(f.data(), f.size());
    }
    received.add(frames[0].data(), frames[0].size());
    auto damaged = frames[450];
    damaged[7] ^= 0x21;
    received.add(damaged.data(), damaged.size());
    std::vector<uint8_t> noise(40);
    make_frame(rng, noise.data(), noise.size());
    received.add(noise.data(), noise.size());
    Capture capture;
    std::string error;
    ASSERT_TRUE(analyse_capture(received, capture, &sent, error)) << error;
    EXPECT_EQ(capture.compared, 2u);
    EXPECT_EQ(capture.other_length, 1u);
    EXPECT_EQ(capture.error_count, 2u);
    EXPECT_EQ(capture.errors[40 * 8 + 7 * 8 + 0], 1);
    EXPECT_EQ(capture.errors[40 * 8 + 7 * 8 + 5], 1);
}

// The line errors behind data errors: the running XOR within each frame, against the same
// done a bit at a time; frames that end inside a run, errors at a frame's first and last bit,
// lone errors whose run reaches the frame's end, and runs longer than a word.
TEST(Capture, NrziLineErrorsAreTheRunningXorInEachFrame) {
    ChannelParams bsc;
    bsc.p = 4e-3;
    for (uint64_t frame_bits : {8u, 100u, 800u}) {
        SCOPED_TRACE(frame_bits);
        std::vector<uint8_t> data = draw_errors(bsc, frame_bits * 40, frame_bits);
        for (uint64_t f = 0; f < 40; f += 3) {
            data[f * frame_bits] = 1;
            data[f * frame_bits + frame_bits - 1] = 1;
        }
        std::vector<uint8_t> want(data.size());
        uint8_t level = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            level = (i % frame_bits == 0 ? 0 : level) ^ data[i];
            want[i] = level;
        }
        const ErrorBits line = nrzi_line_errors(data, frame_bits);
        ASSERT_EQ(line.size(), want.size());
        uint64_t ones = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(line[i], want[i] != 0) << "bit " << i;
            ones += want[i];
        }
        EXPECT_EQ(line.count(), ones);
    }
}

} // namespace
} // namespace kf::lab

namespace kf::lab {
namespace {

// The printed 95 % intervals hold the truth in at least 85 % of draws, for every parameter, on
// three burst channels and a binary symmetric one (20 draws each).
TEST(GilbertElliottFit, IntervalsCoverTheTruth) {
    constexpr int DRAWS = 20, AT_LEAST = 17;
    const struct {
        ChannelParams truth;
        uint64_t bits;
    } cases[] = {
        {gilbert_elliott(1e-5, 0.5, 16, 2000), 400000},
        {gilbert_elliott(1e-4, 0.3, 4, 500), 400000},
        {gilbert_elliott(1e-4, 0.2, 50, 5000), 800000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.truth.label());
        int held[4] = {0, 0, 0, 0};
        const double truth[4] = {c.truth.p_good, c.truth.p_bad, c.truth.mean_burst(),
                                 c.truth.mean_gap()};
        for (int d = 0; d < DRAWS; ++d) {
            const auto errors = draw_errors(c.truth, c.bits, 1000 + d);
            const GilbertElliottFit fit = fit_gilbert_elliott(errors);
            FitIntervals in = fit_intervals(fit);
            ASSERT_TRUE(likelihood_intervals(errors, fit, in)) << "draw " << d;
            const Interval got[4] = {in.p_good, in.p_bad, in.burst, in.gap};
            for (int k = 0; k < 4; ++k)
                held[k] += got[k].low <= truth[k] && truth[k] <= got[k].high ? 1 : 0;
        }
        const char *names[4] = {"p_G", "p_B", "burst", "gap"};
        std::printf("%s: held p_G %d, p_B %d, burst %d, gap %d of %d\n", c.truth.label().c_str(),
                    held[0], held[1], held[2], held[3], DRAWS);
        for (int k = 0; k < 4; ++k)
            EXPECT_GE(held[k], AT_LEAST) << names[k] << " held in " << held[k] << " of " << DRAWS;
    }
    // Independent errors: one state is chosen, and the interval of p holds p.
    const double p = 2e-3;
    ChannelParams bsc;
    bsc.p = p;
    int one_state = 0, held = 0;
    for (int d = 0; d < DRAWS; ++d) {
        const auto errors = draw_errors(bsc, 400000, 2000 + d);
        uint64_t k = 0;
        for (uint8_t e : errors)
            k += e;
        const ModelChoice choice = choose_model(errors.size(), k, fit_gilbert_elliott(errors));
        one_state += choice.two_states ? 0 : 1;
        const ErrorRate rate = error_rate(errors, 800);
        held += rate.interval.low <= p && p <= rate.interval.high ? 1 : 0;
    }
    EXPECT_GE(one_state, AT_LEAST);
    EXPECT_GE(held, AT_LEAST);
}

} // namespace
} // namespace kf::lab
