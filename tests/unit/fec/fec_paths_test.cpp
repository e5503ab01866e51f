// The transmit and receive transforms against the steps they stand for, run one after another
// in their direct forms: nibble_split, rs_encode_direct, interleave_nibbles and nibble_merge on
// transmit; nibble_split, deinterleave_nibbles, rs_decode_direct and nibble_merge on receive,
// with the frame counted as the direct steps and fcs_check_direct classify it.
#include "fec/fec_paths.h"
#include "reference_fcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace kf {
namespace {

using Bytes = std::vector<uint8_t>;

// The slow path the transforms are held to. Each step writes its whole result before the next
// starts, and the two counters run on over successive rx calls, so one instance must see the same
// frames in the same order as the Module it is compared with.
template <int RS_T> struct Reference {
    RsState<RS_T> rs{};
    StatCounter corrected = 0, missed = 0;
    Reference() { rs_setup(rs); }

    Bytes tx(const Bytes &frame, uint16_t depth) {
        Bytes nibbles(2 * frame.size());
        nibble_split(frame.data(), nibbles.data(), uint16_t(frame.size()));
        Bytes coded(fec_coded_nibbles<RS_T>(nibbles.size()));
        rs_encode_direct(rs, nibbles.data(), coded.data(), uint16_t(nibbles.size()));
        interleave_nibbles(coded.data(), uint16_t(coded.size()), depth);
        Bytes out(coded.size() / 2);
        // Each codeword adds 2 * RS_T check nibbles to an even number of data nibbles, so the
        // coded count is even and halves without loss.
        nibble_merge(coded.data(), out.data(), uint16_t(coded.size()));
        return out;
    }

    Bytes rx(const Bytes &coded, uint16_t depth) {
        Bytes nibbles(2 * coded.size());
        nibble_split(coded.data(), nibbles.data(), uint16_t(coded.size()));
        deinterleave_nibbles(nibbles.data(), uint16_t(nibbles.size()), depth);
        Bytes data(nibbles.size());
        int32_t seen = 0;
        // The nibble count going in is the upper bound for the decoded data; the return value then
        // trims the buffer to what was really decoded.
        data.resize(
            rs_decode_direct(rs, nibbles.data(), data.data(), uint16_t(nibbles.size()), seen));
        // The spare byte leaves room for an odd nibble count, which the division rounds down. The
        // merge's return value sets the final length.
        Bytes out(data.size() / 2 + 1);
        out.resize(nibble_merge(data.data(), out.data(), uint16_t(data.size())));
        // A frame without detected errors changes neither counter, whatever its check sequence
        // says. With errors, it is corrected if it has at least four bytes and the check passes,
        // otherwise missed.
        if (seen != 0) {
            if (out.size() >= 4 && fcs_check_direct(out.data(), int32_t(out.size())) == 1)
                ++corrected;
            else
                ++missed;
        }
        return out;
    }
};

// INTERLEAVED false: the plain transforms, which take no depth.
template <int RS_T, bool INTERLEAVED = true> struct Module {
    std::unique_ptr<FecState<RS_T, INTERLEAVED>> fec =
        std::make_unique<FecState<RS_T, INTERLEAVED>>();
    std::unique_ptr<std::array<uint8_t, FRAME_WORK_SIZE>> buffer =
        std::make_unique<std::array<uint8_t, FRAME_WORK_SIZE>>();
    Module() { fec_setup(*fec); }

    Bytes run(const Bytes &in, uint16_t depth, bool transmit) {
        std::copy(in.begin(), in.end(), buffer->begin());
        const uint16_t n = uint16_t(in.size());
        uint16_t out = 0;
        if constexpr (INTERLEAVED)
            out = transmit ? fec_tx_transform(*fec, buffer->data(), n, depth)
                           : fec_rx_transform(*fec, buffer->data(), n, depth);
        else
            out = transmit ? fec_tx_transform(*fec, buffer->data(), n)
                           : fec_rx_transform(*fec, buffer->data(), n);
        return Bytes(buffer->begin(), buffer->begin() + out);
    }
};

// A frame with a good check sequence, so that repaired frames count as corrected.
Bytes random_frame(std::mt19937 &rng, size_t n) {
    Bytes f(n >= 4 ? n - 2 : n);
    for (auto &b : f)
        b = uint8_t(rng());
    return n >= 4 ? test::with_fcs(f) : f;
}

template <int RS_T> void expect_transforms_match_direct_steps(unsigned seed) {
    Reference<RS_T> ref, plain_ref;
    Module<RS_T> mod;
    Module<RS_T, false> plain;
    std::mt19937 rng(seed);
    // Every depth up to 66 (each even one has its own span layout), and a few far outside.
    std::vector<uint16_t> depths = {300, 65535};
    for (uint16_t d = 0; d <= 66; ++d)
        depths.push_back(d);
    for (int trial = 0; trial < 4000; ++trial) {
        const uint16_t depth = depths[trial % depths.size()];
        const size_t n = trial < 800 ? 1 + size_t(trial / 4) : 1 + rng() % 3000;
        const Bytes frame = random_frame(rng, n);
        const Bytes coded = ref.tx(frame, depth);
        ASSERT_EQ(mod.run(frame, depth, true), coded) << "depth " << depth << " n " << n;

        // As sent; with scattered nibble errors (some repaired, some not); cut; or received
        // with another depth.
        Bytes received = coded;
        uint16_t rx_depth = depth;
        switch (trial % 5) {
        case 1:
        case 2:
            for (int e = int(rng() % (1 + received.size() / 20)); e > 0; --e)
                received[rng() % received.size()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 3:
            received.resize(received.size() - std::min<size_t>(received.size() - 1, rng() % 9));
            break;
        case 4:
            rx_depth = depths[rng() % depths.size()];
            break;
        }
        ASSERT_EQ(mod.run(received, rx_depth, false), ref.rx(received, rx_depth))
            << "depth " << rx_depth << " r " << received.size() << " trial " << trial;
        ASSERT_EQ(mod.fec->corrected_frames, ref.corrected) << trial;
        ASSERT_EQ(mod.fec->missed_frames, ref.missed) << trial;

        // The plain transforms: the same frames in order.
        const Bytes plain_received = trial % 5 == 4 ? coded : received;
        ASSERT_EQ(plain.run(frame, 0, true), ref.tx(frame, 0)) << "n " << n;
        ASSERT_EQ(plain.run(plain_received, 0, false), plain_ref.rx(plain_received, 0))
            << "r " << plain_received.size() << " trial " << trial;
        ASSERT_EQ(plain.fec->corrected_frames, plain_ref.corrected) << trial;
        ASSERT_EQ(plain.fec->missed_frames, plain_ref.missed) << trial;
    }
    EXPECT_GT(ref.corrected, 0);
    EXPECT_GT(ref.missed, 0);
    EXPECT_GT(plain_ref.corrected, 0);
}

TEST(FecPaths, TransformsMatchDirectStepsT1) {
    expect_transforms_match_direct_steps<1>(71);
}
TEST(FecPaths, TransformsMatchDirectStepsT2) {
    expect_transforms_match_direct_steps<2>(72);
}

// Receipt at the depths with a form for each size of register file: both forms, on the same
// frames (clean, damaged, cut), give the same data and the same errors_seen.
template <int RS_T> void expect_receive_forms_agree(unsigned seed) {
    auto rs = std::make_unique<WeaveState<RS_T>>();
    weave_setup(*rs);
    std::mt19937 rng(seed);
    const uint16_t depths[] = {2, 4, 8, 16};
    for (int trial = 0; trial < 800; ++trial) {
        const uint16_t depth = depths[trial % 4];
        Bytes frame(1 + rng() % 2000 + 256);
        for (auto &b : frame)
            b = uint8_t(rng());
        Bytes coded(frame.size() * 2);
        coded.resize(
            weave_even(*rs, frame.data(), coded.data(), uint16_t(frame.size() - 256), depth));
        for (int e = int(rng() % 8) * (trial % 3); e > 0; --e)
            coded[rng() % coded.size()] ^= uint8_t(1u << (rng() % 8));
        if (trial % 5 == 4)
            coded.resize(coded.size() - rng() % std::min<size_t>(coded.size(), 40));
        if (coded.size() < 4)
            continue;
        coded.resize(coded.size() + WEAVE_EVEN_ROOM);
        const auto r = uint16_t(coded.size() - WEAVE_EVEN_ROOM);
        Bytes wide(coded.size() + WEAVE_EVEN_ROOM), narrow(wide.size());
        int32_t wide_seen = -1, narrow_seen = -1;
        const uint16_t n_wide =
            unweave_even<RS_T, true>(*rs, coded.data(), wide.data(), r, depth, wide_seen);
        const uint16_t n_narrow =
            unweave_even<RS_T, false>(*rs, coded.data(), narrow.data(), r, depth, narrow_seen);
        ASSERT_EQ(n_wide, n_narrow) << "trial " << trial;
        ASSERT_EQ(wide_seen, narrow_seen) << "trial " << trial;
        ASSERT_TRUE(std::equal(wide.begin(), wide.begin() + (n_wide + 1) / 2, narrow.begin()))
            << "trial " << trial << " depth " << depth;
    }
}

TEST(FecPaths, ReceiveFormsAgreeT1) {
    expect_receive_forms_agree<1>(73);
}
TEST(FecPaths, ReceiveFormsAgreeT2) {
    expect_receive_forms_agree<2>(74);
}

} // namespace
} // namespace kf
