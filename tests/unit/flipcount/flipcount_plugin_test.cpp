// The native flipcount module through its frame hook, window and log.
#include "frame_builders.h"
#include "host/module_host.h"
#include "kfwin_host.h"
#include "reference_fcs.h"
#include "reference_kiss.h"
#include "resources/flipcount_dialog.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace kf {
namespace {

using host::ModuleHost;
using test::dist_path;
using test::hex;
using test::text_hex;
using Bytes = std::vector<uint8_t>;

// The reference frame of the examples: 8 bytes and the check sequence.
const Bytes reference = test::with_fcs({0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87});

using test::damaged;

// Each test gets its own fixture, so counts and the stored reference frame start empty. Tests feed
// frames through the host and read results back only as a module's user would see them: the hook's
// return value, the window's texts and the log lines.
class Flipcount : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<ModuleHost>(dist_path("flipcount.so"));
        host->init();
        window = host->statistics_window();
        // A fatal failure here skips the test body, but TearDown still runs and closes the module.
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // A test that has called close() to read the log must not have the module closed a second
        // time.
        if (!closed)
            host->close();
    }
    std::string field(int id) {
        std::string text;
        // EXPECT is needed because ASSERT can't be used in a function that returns a value; a
        // failed lookup is reported with its control id and the test goes on.
        EXPECT_TRUE(headless::control_text(window, id, text)) << id;
        return text;
    }
    // The order is total bits, bit errors, ratio; the expected lists in the tests depend on it.
    std::vector<std::string> fields() {
        return {field(KF_FLIPCOUNT_TOTAL_ID), field(KF_FLIPCOUNT_ERRORS_ID),
                field(KF_FLIPCOUNT_RATIO_ID)};
    }
    // Returns what the log holds after its first entry, the load line, so index 0 is the first
    // line written after loading. It relies on init having logged that line, as an empty log would
    // make begin() + 1 invalid.
    std::vector<std::string> close() {
        host->close();
        closed = true;
        return std::vector<std::string>(host->recorded().log.begin() + 1,
                                        host->recorded().log.end());
    }

    std::unique_ptr<ModuleHost> host;
    platform::WindowHandle window = nullptr;
    bool closed = false;
};

TEST_F(Flipcount, WorkedExample) {
    struct Step {
        Bytes frame;
        int32_t result;
        // Running sums after the step, not the share of that one frame.
        long long total, errors;
    };
    // Three bytes are too short to count. Every later frame adds its full length, 8 * 10 = 80
    // bits, even when its errors can't be counted: before an intact frame has been seen, at 30
    // flips, or when the length differs from the reference, as with the last frame's 12 bytes (400
    // + 96 = 496). Errors therefore go 0, 5, 5, 5 + 29 = 34.
    const Step steps[] = {
        {{1, 2, 3}, 0, 0, 0},
        {damaged(reference, 3), 0, 80, 0},
        {reference, 1, 160, 0},
        {damaged(reference, 5), 0, 240, 5},
        {damaged(reference, 30), 0, 320, 5},
        {damaged(reference, 29), 0, 400, 34},
        {damaged(test::with_fcs(Bytes(10, 0x42)), 1), 0, 496, 34},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(host->frame(step.frame), step.result);
        EXPECT_EQ(field(KF_FLIPCOUNT_TOTAL_ID), std::to_string(step.total));
        EXPECT_EQ(field(KF_FLIPCOUNT_ERRORS_ID), std::to_string(step.errors));
    }
    // 34 / 496 = 0.0685, shown with two significant digits.
    EXPECT_EQ(field(KF_FLIPCOUNT_RATIO_ID), "6.9e-02");
    const auto lines = close();
    // Once bits have been counted, closing writes three result lines before the unload line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(text_hex(lines[0]),
              "5C 42 3E 20 C2 F1 E5 E3 EE 20 EF EE EB F3 F7 E5 ED EE 20 E1 E8 F2 3A 20 34 39 36");
    EXPECT_EQ(text_hex(lines[1]), "5C 42 3E 20 CE F8 E8 E1 EE F7 ED FB F5 20 E1 E8 F2 3A 20 33 34");
    EXPECT_EQ(text_hex(lines[2]), "5C 42 3E 20 C2 E5 F0 EE FF F2 ED EE F1 F2 FC 20 EE F8 E8 E1 EA "
                                  "E8 3A 20 30 2E 30 36 38 35 34 38");
    EXPECT_EQ(text_hex(lines[3]), "5C 62 CF EE E4 F1 F7 E5 F2 20 F1 F2 E0 F2 E8 F1 F2 E8 EA E8 20 "
                                  "EE F8 E8 E1 EE EA 20 E2 FB E3 F0 F3 E6 E5 ED");
}

TEST_F(Flipcount, FreshWindowRatioAndReset) {
    EXPECT_EQ(fields(), (std::vector<std::string>{"0", "0", "0.0e+00"}));
    host->frame(test::with_fcs(Bytes(60, 1))); // 496 bits, no error
    // With no error yet the ratio shown is 1 / total, here 1 / 496 = 0.00202, rather than zero;
    // only an empty count shows 0.0e+00.
    EXPECT_EQ(fields(), (std::vector<std::string>{"496", "0", "2.0e-03"}));
    host->frame(damaged(test::with_fcs(Bytes(60, 1)), 7));
    EXPECT_EQ(fields(), (std::vector<std::string>{"992", "7", "7.1e-03"}));
    ASSERT_TRUE(host->press_reset());
    EXPECT_EQ(fields(), (std::vector<std::string>{"0", "0", "0.0e+00"}));
    // The reference survives the reset.
    host->frame(damaged(test::with_fcs(Bytes(60, 1)), 7));
    // Seven errors can be found only by comparing with the intact frame received before the reset:
    // 7 / 496 = 0.0141.
    EXPECT_EQ(fields(), (std::vector<std::string>{"496", "7", "1.4e-02"}));
    // Both counters start again from zero in the closing lines too.
    const auto lines = close();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(": 496"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(": 7"), std::string::npos) << lines[1];
}

TEST_F(Flipcount, ShortFramesAreIgnoredWithoutRefresh) {
    // The typed text serves as a marker: any refresh of the window would overwrite it with a
    // number.
    headless::type_control_text(window, KF_FLIPCOUNT_TOTAL_ID, "typed");
    for (int32_t length : {-1, 0, 3}) {
        const Bytes frame(4, 0);
        // The hook is called directly so that the length can differ from the buffer's size,
        // including a negative one.
        EXPECT_EQ(host->info()->rx_frame_hook(frame.data(), length), 0);
    }
    EXPECT_EQ(field(KF_FLIPCOUNT_TOTAL_ID), "typed");
    // Four bytes are counted: the content 00 00 and its check sequence.
    EXPECT_EQ(host->frame(test::with_fcs({0, 0})), 1);
    EXPECT_EQ(field(KF_FLIPCOUNT_TOTAL_ID), "32");
}

TEST_F(Flipcount, PlausibilityBoundAndNewReferenceLength) {
    host->frame(reference);
    host->frame(damaged(reference, 29)); // 3 * 10 - 1: counted
    host->frame(damaged(reference, 30)); // 3 * 10: another frame
    EXPECT_EQ(field(KF_FLIPCOUNT_ERRORS_ID), "29");
    const Bytes longer = test::with_fcs(Bytes(20, 0x33));
    EXPECT_EQ(host->frame(longer), 1);
    // The 22-byte intact frame has replaced the 10-byte reference, so this frame adds bits but no
    // errors; the next one adds 2 to the 29.
    host->frame(damaged(reference, 2)); // old length: no longer compared
    EXPECT_EQ(field(KF_FLIPCOUNT_ERRORS_ID), "29");
    host->frame(damaged(longer, 2));
    EXPECT_EQ(field(KF_FLIPCOUNT_ERRORS_ID), "31");
}

TEST_F(Flipcount, IntactFrameBeyondReferenceBufferLeavesNoReference) {
    host->frame(reference);
    const Bytes huge = test::with_fcs(Bytes(5000, 0x5A));
    // The oversized frame is still reported as intact, although it can't be kept for comparison.
    EXPECT_EQ(host->frame(huge), 1);
    host->frame(damaged(huge, 3));
    // The earlier 10-byte reference must be gone too; had it stayed, this frame would add 3
    // errors.
    host->frame(damaged(reference, 3));
    EXPECT_EQ(field(KF_FLIPCOUNT_ERRORS_ID), "0");
    EXPECT_EQ(field(KF_FLIPCOUNT_TOTAL_ID), std::to_string(8 * (10 + 2 * 5002 + 10)));
}

TEST_F(Flipcount, CountsBeyondTwoToThe31NeverWrap) {
    const Bytes big(1 << 16, 0x77); // 2^19 bits a frame, damaged (no reference)
    for (int i = 0; i < 4097; ++i)
        host->frame(big);
    // 4096 frames reach exactly 2^31 bits and one more passes it, giving 2148007936, which a
    // signed 32-bit counter can't hold.
    const long long total = 4097LL << 19;
    EXPECT_EQ(field(KF_FLIPCOUNT_TOTAL_ID), std::to_string(total));
    const auto lines = close();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(total)), std::string::npos);
}

TEST_F(Flipcount, WindowPlacementAndLayout) {
    // Host window at 100,50 .. 900,650.
    const platform::Rect r = platform::window_rect(window);
    // The window is placed from the host window's top right corner: its left edge is at 660 and,
    // being 216 wide, it ends 24 short of the host's right edge.
    EXPECT_EQ(r.left, 900 - 240);
    EXPECT_EQ(r.top, 50 + 124);
    EXPECT_EQ(r.right - r.left, 216);
    EXPECT_EQ(r.bottom - r.top, 84);
    EXPECT_EQ(platform::window_style(window), 0x90C000C4u);
    EXPECT_EQ(text_hex(platform::window_title(window)),
              "D1 F2 E0 F2 E8 F1 F2 E8 EA E0 20 EE F8 E8 E1 EE EA");
    std::vector<int> ids;
    for (const auto &c : headless::dialog_controls(window))
        ids.push_back(c.id);
    // Comparing whole lists fixes the order of the controls as well as the set, so an added
    // control fails here too.
    EXPECT_EQ(ids, (std::vector<int>{KF_FLIPCOUNT_TOTAL_LABEL_ID, KF_FLIPCOUNT_TOTAL_ID,
                                     KF_FLIPCOUNT_ERRORS_LABEL_ID, KF_FLIPCOUNT_ERRORS_ID,
                                     KF_FLIPCOUNT_RATIO_LABEL_ID, KF_FLIPCOUNT_RATIO_ID,
                                     KF_RESET_BUTTON_ID}));
}

TEST_F(Flipcount, OtherCommandsChangeNothing) {
    host->frame(reference);
    host->frame(damaged(reference, 3));
    const auto counted = fields();
    EXPECT_EQ(counted, (std::vector<std::string>{"160", "3", "1.9e-02"}));
    // The third command carries the reset button's id with a nonzero notification code in the high
    // word, so matching the low word alone would wrongly clear the counts.
    for (platform::WParam command :
         {1u, 2u, KF_RESET_BUTTON_ID | (1u << 16), static_cast<unsigned>(KF_FLIPCOUNT_TOTAL_ID)})
        platform::send_command(window, command);
    EXPECT_EQ(fields(), counted);
    EXPECT_TRUE(platform::is_window(window));
}

TEST_F(Flipcount, LifecycleOrderAndSilentClose) {
    // The load line is written before host_prepare is called.
    ASSERT_EQ(host->recorded().log.size(), 1u);
    // One line already present when host_prepare ran shows the order, which the final log alone
    // could not.
    EXPECT_EQ(host->recorded().log_size_at_prepare, 1);
    EXPECT_EQ(host->recorded().host_prepare_calls, 1);
    EXPECT_TRUE(host->recorded().option_calls.empty());
    EXPECT_EQ(text_hex(host->recorded().log[0]),
              "5C 62 C7 E0 E3 F0 F3 E6 E5 ED 20 EF EE E4 F1 F7 E5 F2 20 F1 F2 "
              "E0 F2 E8 F1 F2 E8 EA E8 20 EE F8 E8 E1 EE EA");
    const auto lines = close(); // nothing counted: the unload line only
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(platform::is_window(window));
}

} // namespace
} // namespace kf
