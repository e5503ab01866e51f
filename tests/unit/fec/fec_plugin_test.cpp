// The native Reed-Solomon modules through their exports, hooks and windows.
#include "host/module_host.h"
#include "kfwin_host.h"
#include "reference_fcs.h"
#include "reference_interleave.h"
#include "reference_kiss.h"
#include "resources/fecplain_dialog.h"
#include "resources/fecweave_dialog.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

namespace kf {
namespace {

using host::ModuleHost;
using test::bytes;
using test::dist_path;
using test::hex;
using test::text_hex;
using Bytes = std::vector<uint8_t>;

// One module under test and the values that differ between modules; the parameterised tests below
// run the same body against each and branch on t and interleaved.
struct Build {
    const char *file;
    // Wrong nibbles the code repairs per codeword of up to 15 nibbles. Each codeword carries 2t
    // parity nibbles, leaving at most 15 - 2t for data.
    int t;
    bool interleaved;
    int corrected_id, missed_id;
    int window_height;
    // The expected descriptor name as spaced upper-case hex, the format text_hex produces, so a
    // failed comparison prints bytes whatever the terminal's encoding.
    const char *name_hex;
};

const Build FECWEAVE{
    "fecweave.so",
    2,
    true,
    KF_FECWEAVE_CORRECTED_ID,
    KF_FECWEAVE_MISSED_ID,
    126,
    "CA EE E4 20 D0 E8 E4 E0 2D D1 EE EB EE EC EE ED E0 20 28 31 35 2F 32 29 20 F1 20 EF "
    "E5 F0 E5 EC E5 E6 E5 ED E8 E5 EC"};
const Build FECWEAVE_15_1{
    "15-1/fecweave.so",
    1,
    true,
    KF_FECWEAVE_CORRECTED_ID,
    KF_FECWEAVE_MISSED_ID,
    126,
    "CA EE E4 20 D0 E8 E4 E0 2D D1 EE EB EE EC EE ED E0 20 28 31 35 2F 31 29 20 F1 "
    "20 EF E5 F0 E5 EC E5 E6 E5 ED E8 E5 EC"};
const Build FECPLAIN{"fecplain.so",
                     2,
                     false,
                     KF_FECPLAIN_CORRECTED_ID,
                     KF_FECPLAIN_MISSED_ID,
                     108,
                     "CA EE E4 20 D0 E8 E4 E0 2D D1 EE EB EE EC EE ED E0 20 28 31 35 2F 32 29"};

// Expected coded size in bytes for an n-byte payload. The 2n nibbles are divided among codewords
// of 15 - 2t data nibbles, rounding up, and each codeword adds 2t parity nibbles, or t bytes, even
// when the last is short. With t = 2 and n = 40, 80 nibbles need 8 codewords, giving 40 + 16 = 56
// bytes.
size_t coded_length(const Build &b, size_t n) {
    const size_t data = 15 - 2 * static_cast<size_t>(b.t);
    return n + static_cast<size_t>(b.t) * ((2 * n + data - 1) / data);
}

// A station: a loaded module with its window.
struct FecStation {
    // The window handle is fetched only after init() has run, and every helper that reads or types
    // into a control depends on it.
    explicit FecStation(const Build &b)
        : build(b), host(std::make_unique<ModuleHost>(dist_path(b.file))) {
        host->init();
        window = host->statistics_window();
    }
    // Closes the module unless the test has already done so. A test that calls close() itself, to
    // inspect the closing log lines, must set closed or the host is closed twice.
    ~FecStation() {
        if (!closed)
            host->close();
    }
    std::string field(int id) const {
        std::string text;
        return headless::control_text(window, id, text) ? text : "<none>";
    }
    std::pair<std::string, std::string> counters() const {
        return {field(build.corrected_id), field(build.missed_id)};
    }
    // ASSERT_TRUE needs a void function and returns only from this one, so a failure here marks
    // the test as failed but does not stop the caller.
    void set_depth(const std::string &text) {
        ASSERT_TRUE(headless::type_control_text(window, KF_FECWEAVE_DEPTH_ID, text));
    }
    // The coded frame of one payload, unescaped.
    Bytes send(const Bytes &payload) {
        // Only the first frame is returned, and no output gives an empty vector, so callers cannot
        // tell a dropped frame from an empty one.
        auto frames = test::kiss_payloads(host->tx(test::kiss_frame(payload)));
        return frames.empty() ? Bytes{} : frames.front();
    }
    // The counterpart of send: KISS framing is added around the coded bytes and removed from the
    // output, so tests compare plain payloads.
    Bytes receive(const Bytes &coded) {
        auto frames = test::kiss_payloads(host->rx(test::kiss_frame(coded)));
        return frames.empty() ? Bytes{} : frames.front();
    }
    Build build;
    std::unique_ptr<ModuleHost> host;
    platform::WindowHandle window = nullptr;
    bool closed = false;
};

class FecBuilds : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(All, FecBuilds, ::testing::Values(FECWEAVE, FECWEAVE_15_1, FECPLAIN),
                         [](const auto &param_info) {
                             // t is tested first because both weave modules are interleaved;
                             // checking interleaved first would give them the same name, and names
                             // within a suite must be unique.
                             return std::string(param_info.param.t == 1        ? "fecweave_15_1"
                                                : param_info.param.interleaved ? "fecweave"
                                                                               : "fecplain");
                         });

TEST_P(FecBuilds, DescriptorWindowAndLog) {
    FecStation s(GetParam());
    const PluginDescriptor *d = s.host->info();
    EXPECT_EQ(text_hex(d->name), GetParam().name_hex);
    // The module works on streams in both directions and leaves the receive frame hook null.
    EXPECT_TRUE(d->rx_stream_hook && d->tx_stream_hook && !d->rx_frame_hook);
    ASSERT_NE(s.window, nullptr);
    EXPECT_EQ(text_hex(platform::window_title(s.window)),
              "CA E0 E4 F0 EE E2 FB F5 20 EE F8 E8 E1 EE EA 3A");
    const platform::Rect r = platform::window_rect(s.window);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right - r.left, r.bottom - r.top}),
              std::vector<int>({900 - 180, 50 + 124, 140, GetParam().window_height}));
    EXPECT_EQ(s.counters(), std::make_pair(std::string("0"), std::string("0")));
    // The plain module's window has no control with this id, so the lookup must fail there.
    EXPECT_EQ(s.field(KF_FECWEAVE_MISSED_ID), GetParam().interleaved ? "0" : "<none>");
    // Option protocol, then the window, then the load line as the last step.
    EXPECT_EQ(s.host->recorded().option_calls.size(), 8u); // all options clear: 7 and 8 are set
    ASSERT_EQ(s.host->recorded().log.size(), 1u);
    s.host->close();
    // Set at once so that the destructor does not close again; the host object stays alive, which
    // keeps its recorded log readable below.
    s.closed = true;
    ASSERT_EQ(s.host->recorded().log.size(), 4u);
    EXPECT_EQ(text_hex(s.host->recorded().log[1]),
              "5C 42 3E 20 C8 F1 EF F0 E0 E2 EB E5 ED EE 20 EA E0 E4 F0 EE E2 FB "
              "F5 20 EE F8 E8 E1 EE EA 3A 20 30");
    EXPECT_EQ(text_hex(s.host->recorded().log[2]),
              "5C 42 3E 20 CF F0 EE EF F3 F9 E5 ED EE 20 EA E0 E4 F0 EE E2 FB F5 "
              "20 EE F8 E8 E1 EE EA 3A 20 30");
    EXPECT_FALSE(platform::is_window(s.window));
}

// From four bytes up, the last two random bytes give way to a check sequence, keeping the length
// at n. Shorter frames carry none, so a repair in them counts as missed.
Bytes random_frame(std::mt19937 &rng, size_t n) {
    Bytes payload(n);
    for (auto &v : payload)
        v = static_cast<uint8_t>(rng());
    return n >= 4 ? test::with_fcs(Bytes(payload.begin(), payload.end() - 2)) : payload;
}

// Changes one nibble by XOR; even indices are the low half of a byte, odd ones the high half.
// Nibble 5 with value 0x0F turns into byte 2 XOR 0xF0. The value must be 1 to 15: zero changes
// nothing, and a larger one would spill out of a low nibble.
void flip_nibble(Bytes &coded, size_t nibble, uint8_t value) {
    coded[nibble / 2] ^= static_cast<uint8_t>(nibble % 2 ? value << 4 : value);
}

TEST_P(FecBuilds, LoopBackEveryLengthCleanAndRepaired) {
    const Build &b = GetParam();
    std::mt19937 rng(21);
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 600; ++n)
        lengths.push_back(n);
    // Longer payloads are sampled, stopping while the coded frame still fits the 8176 bytes a
    // receiver holds; beyond that it would be cut and could not match.
    for (size_t n = 601; coded_length(b, n) <= 8176; n += 397)
        lengths.push_back(n);
    for (const char *depth : {"0", "1", "7", "64", "65"}) {
        if (!b.interleaved && depth != std::string("0"))
            continue;
        // One station only sends and the other only receives. Both are new for each depth, so the
        // counters checked at the end cover this depth alone.
        FecStation a(b), far(b);
        if (b.interleaved) {
            a.set_depth(depth);
            far.set_depth(depth);
        }
        const size_t d = std::stoul(depth);
        int corrected = 0, missed = 0;
        for (size_t n : lengths) {
            const Bytes payload = random_frame(rng, n);
            const Bytes coded = a.send(payload);
            ASSERT_EQ(coded.size(), coded_length(b, n)) << n;
            // Only n = 1 lands here: it codes to 1 + t bytes, one below the minimum.
            if (coded.size() < static_cast<size_t>(2 + b.t))
                continue; // shorter than a coded two-byte frame: dropped on reception
            ASSERT_EQ(far.receive(coded), payload) << n << " depth " << depth;
            // Up to RS_T damaged nibbles in every codeword, wherever the depth put them on air.
            Bytes damaged = coded;
            const size_t nibbles = 2 * coded.size();
            // Maps a nibble's position in codeword order to its position on air, so damage can be
            // dealt out per codeword although the frame is already interleaved.
            const std::vector<size_t> air = test::interleave_order(nibbles, d);
            for (size_t cw = 0; 15 * cw < nibbles; ++cw) {
                // The last codeword may be short, but it still holds 2t parity nibbles and at
                // least one data nibble, so t picks always exist.
                const size_t len = std::min<size_t>(15, nibbles - 15 * cw);
                std::vector<size_t> picks(len);
                std::iota(picks.begin(), picks.end(), 15 * cw);
                // Taking the first t entries of a shuffled list gives distinct nibbles, and each
                // is XORed with a nonzero value, so every codeword has exactly t errors.
                std::shuffle(picks.begin(), picks.end(), rng);
                for (int e = 0; e < b.t; ++e)
                    flip_nibble(damaged, air[picks[static_cast<size_t>(e)]],
                                static_cast<uint8_t>(1 + rng() % 15));
            }
            ASSERT_EQ(far.receive(damaged), payload) << n << " depth " << depth;
            (n >= 4 ? corrected : missed) += 1;
        }
        // The clean receipts must have moved neither counter; each damaged one adds exactly one.
        // Lengths 2 and 3 are the missed ones.
        EXPECT_EQ(far.counters(), std::make_pair(std::to_string(corrected), std::to_string(missed)))
            << depth;
    }
}

TEST_P(FecBuilds, WorkedExamplesAndClassification) {
    const Build &b = GetParam();
    FecStation s(b);
    const Bytes abc = bytes({0x61, 0x62, 0x63});
    // Three bytes are six nibbles and fit one short codeword. The t parity bytes come first,
    // followed by the data unchanged.
    EXPECT_EQ(hex(s.send(abc)), b.t == 2 ? "D5 75 61 62 63" : "BD 61 62 63");
    // A damaged three-byte frame is repaired but counts as missed: too short for a check.
    EXPECT_EQ(hex(s.receive(b.t == 2 ? bytes({0xD5, 0x75, 0x60, 0x62, 0x63})
                                     : bytes({0xBD, 0x61, 0x63, 0x63}))),
              "61 62 63");
    EXPECT_EQ(s.counters(), std::make_pair(std::string("0"), std::string("1")));
    // Beyond the code's power: emitted anyway, and missed when the check fails.
    std::mt19937 rng(1);
    const Bytes frame = random_frame(rng, 40);
    Bytes coded = s.send(frame);
    for (size_t k = 0; k < 15; ++k)
        coded[k] ^= static_cast<uint8_t>(k + 1);
    // Only the length is compared, since the content of a frame damaged this far is not
    // predictable.
    EXPECT_EQ(s.receive(coded).size(), frame.size());
    EXPECT_EQ(s.counters(), std::make_pair(std::string("0"), std::string("2")));
    // A bad check sequence without any detected error is counted nowhere.
    Bytes bad_fcs = frame;
    // The byte is changed before coding, so the codewords themselves are valid and the decoder
    // sees no error.
    bad_fcs.back() ^= 1;
    EXPECT_EQ(s.receive(s.send(bad_fcs)), bad_fcs);
    EXPECT_EQ(s.counters(), std::make_pair(std::string("0"), std::string("2")));
    // Coded frames below the minimum are dropped unseen; the minimum itself is decoded.
    const Bytes shortest(static_cast<size_t>(2 + b.t) - 1, 0);
    EXPECT_TRUE(s.host->rx(test::kiss_frame(shortest)).size() == 0);
    // All-zero nibbles form a valid codeword, so 2 + t zero bytes decode to two zero bytes.
    EXPECT_EQ(s.receive(Bytes(static_cast<size_t>(2 + b.t), 0)), Bytes(2, 0));
}

TEST_P(FecBuilds, WindowRefreshResetAndCommands) {
    FecStation s(GetParam());
    std::mt19937 rng(2);
    Bytes coded = s.send(random_frame(rng, 30));
    coded[3] ^= 0x01;
    s.receive(coded);
    // A damaged three-byte frame: repaired, but too short for a check, so missed.
    Bytes short_coded = s.send(bytes({0x61, 0x62, 0x63}));
    short_coded[2] ^= 0x01;
    s.receive(short_coded);
    EXPECT_EQ(s.counters(), std::make_pair(std::string("1"), std::string("1")));
    // A receive call that completes no frame still rewrites the fields.
    headless::type_control_text(s.window, GetParam().corrected_id, "x");
    // The "x" typed beforehand acts as a marker: it disappears only if the module writes the field
    // again.
    s.host->rx({});
    EXPECT_EQ(s.field(GetParam().corrected_id), "1");
    // Transmit never refreshes.
    headless::type_control_text(s.window, GetParam().corrected_id, "x");
    s.send(random_frame(rng, 30));
    EXPECT_EQ(s.field(GetParam().corrected_id), "x");
    if (GetParam().interleaved)
        s.set_depth("12");
    // Enter, Escape and other notifications change nothing.
    for (platform::WParam command :
         {1u, 2u, KF_RESET_BUTTON_ID | (0x0100u << 16), KF_FECWEAVE_DEPTH_ID | (0x0300u << 16)})
        platform::send_command(s.window, command);
    // The marker survives, so these commands neither reset the counters nor redraw them.
    EXPECT_EQ(s.counters(), std::make_pair(std::string("x"), std::string("1")));
    ASSERT_TRUE(s.host->press_reset());
    EXPECT_EQ(s.counters(), std::make_pair(std::string("0"), std::string("0")));
    if (GetParam().interleaved) {
        // Reset clears the counters but leaves the depth the user typed.
        EXPECT_EQ(s.field(KF_FECWEAVE_DEPTH_ID), "12");
    }
    s.host->close();
    s.closed = true;
    // Both counters start again from zero in the closing lines too.
    ASSERT_EQ(s.host->recorded().log.size(), 4u);
    EXPECT_EQ(s.host->recorded().log[1].back(), '0');
    EXPECT_EQ(s.host->recorded().log[2].back(), '0');
}

// The tests of the depth field, run only for the two modules that have one.
class Fecweave : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(Both, Fecweave, ::testing::Values(FECWEAVE, FECWEAVE_15_1),
                         [](const auto &param_info) {
                             return std::string(param_info.param.t == 1 ? "t1" : "t2");
                         });

TEST_P(Fecweave, DepthIsReadForEveryFrame) {
    FecStation s(GetParam());
    std::mt19937 rng(4);
    const Bytes frame = random_frame(rng, 200);
    // Sends the same frame each time, so any difference between two results comes from the depth
    // text alone.
    auto coded_at = [&](const std::string &depth) {
        s.set_depth(depth);
        return s.send(frame);
    };
    const Bytes plain = coded_at("0");
    EXPECT_EQ(coded_at("1"), plain);
    EXPECT_EQ(coded_at("65"), plain);
    EXPECT_EQ(coded_at("65536"), plain);
    EXPECT_EQ(coded_at("000000000000000064"), plain); // cut to its first 15 characters
    const Bytes deep = coded_at("64");
    EXPECT_NE(deep, plain);
    EXPECT_EQ(coded_at("65600"), deep); // low 16 bits
    // Leading space, a plus sign and trailing letters do not disturb the number.
    EXPECT_EQ(coded_at(" +64abc"), deep);
    // The receiver restores the order only at the sender's depth.
    FecStation far(GetParam());
    far.set_depth("64");
    EXPECT_EQ(far.receive(deep), frame);
    far.set_depth("3");
    EXPECT_NE(far.receive(deep), frame);
}

// At depth d, neighbouring nibbles of a full span belong to d different codewords, so a burst of
// 2d costs each codeword two, which t = 2 repairs. Without interleaving, at d = 2, nibbles 100 to
// 103 all fall in the codeword covering 90 to 104. The burst lies inside a full span at all three
// depths.
TEST(FecBurst, InterleavingRepairsABurstThatThePlainCodeCannot) {
    std::mt19937 rng(8);
    for (size_t d : {2, 8, 64}) {
        FecStation weave(FECWEAVE), weave_far(FECWEAVE), plain(FECPLAIN), plain_far(FECPLAIN);
        weave.set_depth(std::to_string(d));
        weave_far.set_depth(std::to_string(d));
        const Bytes frame = random_frame(rng, 1000);
        Bytes w = weave.send(frame), p = plain.send(frame);
        ASSERT_EQ(w.size(), p.size());
        for (size_t k = 0; k < 2 * d; ++k) { // d x RS_T consecutive nibbles on air
            flip_nibble(w, 100 + k, 0x0F);
            flip_nibble(p, 100 + k, 0x0F);
        }
        EXPECT_EQ(weave_far.receive(w), frame) << d;
        EXPECT_EQ(weave_far.counters().first, "1");
        EXPECT_NE(plain_far.receive(p), frame) << d;
        EXPECT_EQ(plain_far.counters().second, "1");
    }
}

// The 8176-byte limit applies to the payload on transmit, so the coded frame may exceed it: with t
// = 2 it is 11150 bytes.
TEST(FecStations, TransmitFramesUpToTheLimitAreCodedWhole) {
    std::mt19937 rng(6);
    for (const Build &b : {FECWEAVE, FECWEAVE_15_1, FECPLAIN}) {
        FecStation s(b);
        if (b.interleaved)
            s.set_depth("64");
        const Bytes frame = random_frame(rng, 8176);
        const Bytes coded = s.send(frame);
        ASSERT_EQ(coded.size(), coded_length(b, 8176));
        // Decoding the whole coded frame (longer than a receiver holds) with the same code.
        FecStation far(b);
        if (b.interleaved)
            far.set_depth("64");
        // A receiver keeps at most 8176 bytes of a frame, so only that much is fed back.
        const Bytes head(coded.begin(), coded.begin() + 8176);
        // Every codeword of the head's complete spans comes back as the frame's data.
        const size_t nibbles = 2 * head.size();
        // The cut leaves a partial last span, which the receiver reorders as a short one, so its
        // codewords are not expected back. With t = 2 at depth 64, 16352 nibbles hold 17 spans of
        // 960, or 1088 codewords and 5984 data bytes. Without interleaving, 1090 whole codewords
        // count.
        const size_t codewords = b.interleaved ? nibbles / (15 * 64) * 64 : nibbles / 15;
        const size_t intact = codewords * static_cast<size_t>(15 - 2 * b.t) / 2;
        const Bytes out = far.receive(head);
        // The output may be longer, because the incomplete tail is decoded too; only the intact
        // part is compared.
        ASSERT_GE(out.size(), intact) << b.file;
        EXPECT_TRUE(
            std::equal(frame.begin(), frame.begin() + static_cast<long>(intact), out.begin()))
            << b.file;
    }
}

} // namespace
} // namespace kf
