// flipcount.dll under Wine: its frame hook, window, log and module frame.
#include "control_ids.h"
#include "frame_builders.h"
#include "statistics_dialog.h"
#include "test_host/call_probe.h"
#include "test_host/dist_dir.h"
#include "test_host/window_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace kfw {
namespace {

std::string flipcount_dll() {
    return dist_path("flipcount.dll");
}

// "Статистика ошибок"
const Bytes NAME = hex("d1 f2 e0 f2 e8 f1 f2 e8 ea e0 20 ee f8 e8 e1 ee ea");
// "\bЗагружен подсчет статистики ошибок"
const Bytes LOAD_LINE = hex("5c 62 c7 e0 e3 f0 f3 e6 e5 ed 20 ef ee e4 f1 f7 e5 f2 20 f1 f2 e0 f2"
                            "e8 f1 f2 e8 ea e8 20 ee f8 e8 e1 ee ea");
// "\bПодсчет статистики ошибок выгружен"
const Bytes UNLOAD_LINE = hex("5c 62 cf ee e4 f1 f7 e5 f2 20 f1 f2 e0 f2 e8 f1 f2 e8 ea e8 20 ee f8"
                              "e8 e1 ee ea 20 e2 fb e3 f0 f3 e6 e5 ed");
// "\B> Всего получено бит: 496", "\B> Ошибочных бит: 34", "\B> Вероятность ошибки: 0.068548"
const Bytes TOTAL_496 = hex("5c 42 3e 20 c2 f1 e5 e3 ee 20 ef ee eb f3 f7 e5 ed ee 20 e1 e8 f2 3a"
                            "20 34 39 36");
const Bytes ERRORS_34 = hex("5c 42 3e 20 ce f8 e8 e1 ee f7 ed fb f5 20 e1 e8 f2 3a 20 33 34");
// 34 / 496 = 0.0685484, printed with six decimals.
const Bytes RATIO_068548 = hex("5c 42 3e 20 c2 e5 f0 ee ff f2 ed ee f1 f2 fc 20 ee f8 e8 e1 ea e8"
                               "3a 20 30 2e 30 36 38 35 34 38");

// The reference frame of the examples: 8 bytes and the check sequence.
const Bytes REFERENCE = with_fcs({0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87});

using kf::test::damaged;

class Flipcount : public ::testing::Test {
protected:
    void SetUp() override {
        station = std::make_unique<Station>(flipcount_dll(), "flipcount");
        station->init(probe.context());
        const std::vector<HWND> windows = owned_windows(host.main_window());
        ASSERT_EQ(windows.size(), 1u);
        window = windows[0];
    }
    void TearDown() override {
        if (!closed)
            station->close();
    }
    std::vector<std::string> fields() const {
        return {field(window, ids::FLIPCOUNT_TOTAL), field(window, ids::FLIPCOUNT_ERRORS),
                field(window, ids::FLIPCOUNT_RATIO)};
    }
    int32_t frame(const Bytes &f) { return frame_hook(*station, f); }
    std::vector<Bytes> close() {
        station->close();
        closed = true;
        const std::vector<Bytes> lines = probe.lines();
        return std::vector<Bytes>(lines.begin() + 1, lines.end());
    }

    Host host;
    ContextProbe probe{host};
    std::unique_ptr<Station> station;
    HWND window = nullptr;
    bool closed = false;
};

using FlipcountExample = Flipcount;
using FlipcountFields = Flipcount;
using FlipcountCommands = Flipcount;
using FlipcountWindow = Flipcount;
using FlipcountLifecycle = Flipcount;

TEST(FlipcountEnvironment, AnsiCodePageIs1251) {
    EXPECT_EQ(GetACP(), 1251u) << "wine-run must set LC_ALL=ru_RU.UTF-8";
}

TEST(FlipcountTemplate, ResourceOneMatchesTheLayoutTable) {
    Station s(flipcount_dll(), "template");
    check_template(s.module(), FLIPCOUNT_DIALOG);
}

TEST_F(FlipcountExample, WorkedExampleThroughTheHookWindowAndLog) {
    const struct {
        const char *what;
        Bytes frame;
        int32_t result;
        const char *total, *errors;
    } steps[] = {
        {"3 bytes", {1, 2, 3}, 0, "0", "0"},
        {"damaged before any intact frame", damaged(REFERENCE, 3), 0, "80", "0"},
        {"intact", REFERENCE, 1, "160", "0"},
        {"5 bits differ", damaged(REFERENCE, 5), 0, "240", "5"},
        {"30 bits differ, not below 3 x 10", damaged(REFERENCE, 30), 0, "320", "5"},
        {"29 bits differ", damaged(REFERENCE, 29), 0, "400", "34"},
        {"12 bytes, damaged", damaged(with_fcs(Bytes(10, 0x42)), 1), 0, "496", "34"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(frame(step.frame), step.result);
        EXPECT_EQ(field(window, ids::FLIPCOUNT_TOTAL), step.total);
        EXPECT_EQ(field(window, ids::FLIPCOUNT_ERRORS), step.errors);
    }
    EXPECT_EQ(field(window, ids::FLIPCOUNT_RATIO), "6.9e-02");

    const std::vector<Bytes> lines = close();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(to_hex(lines[0]), to_hex(TOTAL_496));
    EXPECT_EQ(to_hex(lines[1]), to_hex(ERRORS_34));
    EXPECT_EQ(to_hex(lines[2]), to_hex(RATIO_068548));
    EXPECT_EQ(to_hex(lines[3]), to_hex(UNLOAD_LINE));
}

TEST_F(FlipcountFields, RatioTextsFreshAfterFramesAndAfterReset) {
    EXPECT_EQ(fields(), (std::vector<std::string>{"0", "0", "0.0e+00"})) << "fresh";
    const Bytes long_frame = with_fcs(Bytes(60, 0x01)); // 62 bytes, 496 bits
    EXPECT_EQ(frame(long_frame), 1);
    EXPECT_EQ(fields(), (std::vector<std::string>{"496", "0", "2.0e-03"})) << "no error yet";

    click_button(window, ids::RESET);
    EXPECT_EQ(fields(), (std::vector<std::string>{"0", "0", "0.0e+00"})) << "after the reset";
    // The reference survives the reset.
    frame(damaged(long_frame, 7));
    EXPECT_EQ(fields(), (std::vector<std::string>{"496", "7", "1.4e-02"}));

    // A new, shorter reference: ratios above 0.1 and their exponent.
    frame(REFERENCE);
    mouse_click(window, GetDlgItem(window, ids::RESET));
    EXPECT_EQ(fields(), (std::vector<std::string>{"0", "0", "0.0e+00"})) << "after a mouse click";
    frame(damaged(REFERENCE, 29));
    EXPECT_EQ(fields(), (std::vector<std::string>{"80", "29", "3.6e-01"}));
}

TEST_F(FlipcountFields, ShortFramesAreIgnoredWithoutRefresh) {
    set_field(window, ids::FLIPCOUNT_TOTAL, "typed");
    const Bytes bytes(8, 0);
    for (int32_t length : {-1, 0, 1, 3, INT32_MIN})
        EXPECT_EQ(frame_hook(*station, bytes.data(), length), 0) << length;
    EXPECT_EQ(field(window, ids::FLIPCOUNT_TOTAL), "typed");
    EXPECT_EQ(frame(with_fcs({0, 0})), 1) << "four bytes are counted";
    EXPECT_EQ(fields(), (std::vector<std::string>{"32", "0", "3.1e-02"}));
}

// One row: with key set, the key is pressed in the control named by focus; otherwise key_or_wparam
// is sent as the wparam of WM_COMMAND. In both cases the dialog must receive the single command in
// arrives.
struct Command {
    const char *what;
    bool key;
    UINT key_or_wparam;
    int focus;
    WPARAM arrives;
};

TEST_F(FlipcountCommands, EnterEscapeAndOtherCommandsChangeNothing) {
    frame(REFERENCE);
    frame(damaged(REFERENCE, 4));
    const std::vector<std::string> counted{"160", "4", "2.5e-02"};
    ASSERT_EQ(fields(), counted);
    const Command commands[] = {
        {"Enter in the total field", true, VK_RETURN, ids::FLIPCOUNT_TOTAL, IDOK},
        {"Escape in the total field", true, VK_ESCAPE, ids::FLIPCOUNT_TOTAL, IDCANCEL},
        {"Enter in the ratio field", true, VK_RETURN, ids::FLIPCOUNT_RATIO, IDOK},
        {"Escape in the ratio field", true, VK_ESCAPE, ids::FLIPCOUNT_RATIO, IDCANCEL},
        {"IDOK", false, IDOK, 0, IDOK},
        {"IDCANCEL", false, IDCANCEL, 0, IDCANCEL},
        {"101 with notification code 1", false, MAKEWPARAM(ids::RESET, 1), 0,
         MAKEWPARAM(ids::RESET, 1)},
        {"EN_SETFOCUS of a field", false, MAKEWPARAM(ids::FLIPCOUNT_ERRORS, EN_SETFOCUS), 0,
         MAKEWPARAM(ids::FLIPCOUNT_ERRORS, EN_SETFOCUS)},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.what);
        CommandSpy spy(window);
        if (c.key) {
            const HWND target = GetDlgItem(window, c.focus);
            SetFocus(target);
            ASSERT_EQ(GetFocus(), target);
            press_key(window, target, c.key_or_wparam);
        } else {
            EXPECT_EQ(SendMessageA(window, WM_COMMAND, c.key_or_wparam, 0), 0);
            pump(window, 20);
        }
        EXPECT_EQ(spy.commands, std::vector<WPARAM>{c.arrives});
        ASSERT_TRUE(IsWindow(window));
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(fields(), counted);
    }
}

TEST_F(FlipcountWindow, LiveDialogAndPlacement) {
    EXPECT_EQ(GetWindow(window, GW_OWNER), host.main_window());
    check_live_dialog(window, FLIPCOUNT_DIALOG);
    // The host's window spans 200,100 to 840,580.
    EXPECT_EQ(describe(window_box(window)), describe(Box{840 - 240, 100 + 124, 216, 84}));
}

TEST_F(FlipcountWindow, ControlsInsideTheWindowAndEveryTextWhole) {
    // The worked example's counts: 496 bits, 34 wrong, a ratio of 6.9e-02.
    for (const Bytes &f :
         {damaged(REFERENCE, 3), REFERENCE, damaged(REFERENCE, 5), damaged(REFERENCE, 30),
          damaged(REFERENCE, 29), damaged(with_fcs(Bytes(10, 0x42)), 1)})
        frame(f);
    ASSERT_EQ(fields(), (std::vector<std::string>{"496", "34", "6.9e-02"}));
    check_layout_fits(window);
}

// The dialog is placed during init, so the host is moved first. For the first place the left edge
// is 20 + 1100 - 240 = 880 and the top 10 + 124 = 134.
TEST(FlipcountPlacement, FollowsWhereTheHostWindowIsAtInit) {
    const struct {
        int left, top, width, height;
    } places[] = {{20, 10, 1100, 800}, {500, 300, 260, 100}};
    int n = 0;
    for (const auto &p : places) {
        Host host;
        ContextProbe probe(host);
        MoveWindow(host.main_window(), p.left, p.top, p.width, p.height, TRUE);
        Station s(flipcount_dll(), "place" + std::to_string(n++));
        s.init(probe.context());
        const std::vector<HWND> windows = owned_windows(host.main_window());
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(describe(window_box(windows[0])),
                  describe(Box{p.left + p.width - 240, p.top + 124, 216, 84}));
        s.close();
    }
}

TEST_F(FlipcountLifecycle, LoadLineBeforeHostPrepareAndTheWindow) {
    const std::vector<ProbeEvent> &e = probe.events;
    // The probe notes with each event how many windows the host owned at that moment, which gives
    // the order of log, prepare and window creation.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, ProbeEvent::Log);
    EXPECT_EQ(to_hex(e[0].text), to_hex(LOAD_LINE));
    EXPECT_EQ(e[0].owned_windows, 0u);
    EXPECT_EQ(e[1].kind, ProbeEvent::Prepare);
    EXPECT_EQ(e[1].owned_windows, 0u) << "the window comes after host_prepare";
    EXPECT_TRUE(host.events.empty()) << "no option protocol:\n" << describe(host.events);

    // Nothing counted: the unload line only, after the window is gone.
    const std::vector<Bytes> lines = close();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(to_hex(lines[0]), to_hex(UNLOAD_LINE));
    EXPECT_EQ(probe.events.back().owned_windows, 0u);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(FlipcountLifecycle, ResultLinesWhileTheWindowExists) {
    frame(REFERENCE);
    close();
    const std::vector<ProbeEvent> &e = probe.events;
    // The load line, host_prepare, three result lines and the unload line. The result lines must
    // come while the dialog still exists, the unload line after it is gone.
    ASSERT_EQ(e.size(), 6u);
    for (size_t i : {2, 3, 4})
        EXPECT_EQ(e[i].owned_windows, 1u) << i;
    EXPECT_EQ(e[5].owned_windows, 0u);
    // 80 bits, no error: the ratio line gives 0.
    EXPECT_EQ(to_hex(e[4].text),
              to_hex(concat({Bytes(RATIO_068548.begin(), RATIO_068548.end() - 8), hex("30")})));
}

TEST(FlipcountDescriptor, SlotFiveOnlyAndTheName) {
    Station s(flipcount_dll(), "descriptor");
    const DescriptorSlots slots = s.descriptor();
    const auto *name = reinterpret_cast<const char *>(static_cast<uintptr_t>(slots[0]));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(to_hex(Bytes(name, name + std::strlen(name))), to_hex(NAME));
    EXPECT_TRUE(in_module(s.module(), reinterpret_cast<const void *>(slots[5])));
    for (int slot : {1, 2, 3, 4, 6})
        EXPECT_EQ(slots[slot], 0u) << slot;
}

TEST(FlipcountDescriptor, CallingConventionOfExportsAndTheFrameHook) {
    Host host;
    ContextProbe probe(host);
    Station s(flipcount_dll(), "abi");
    // Kept in a variable so that the array outlives the init call that gets its address.
    const ContextWords context = probe.context();
    const ProbedCall init =
        probe_call(reinterpret_cast<const void *>(s.plugin_init()), {arg(context.data())});
    // PluginInit is stdcall and removes its one 4-byte argument itself; the hook and PluginClose
    // are cdecl and leave the stack to the caller.
    EXPECT_EQ(init.popped, 4);
    EXPECT_TRUE(init.saved_kept);
    const ProbedCall hook =
        probe_call(reinterpret_cast<const void *>(s.descriptor()[5]),
                   {arg(REFERENCE.data()), static_cast<uint32_t>(REFERENCE.size())});
    EXPECT_EQ(hook.popped, 0);
    EXPECT_TRUE(hook.saved_kept);
    EXPECT_EQ(hook.result, 1u);
    const ProbedCall close = probe_call(reinterpret_cast<const void *>(s.plugin_close()), {});
    EXPECT_EQ(close.popped, 0);
    EXPECT_TRUE(close.saved_kept);
}

} // namespace
} // namespace kfw
