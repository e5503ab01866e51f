// The statistics window of a Reed-Solomon plug-in DLL: its template resource, the live dialog
// and its placement, and what the reset button, Enter, Escape and other commands do.
#include "control_ids.h"
#include "fec_support.h"

#include <gtest/gtest.h>

namespace kfw {
namespace {

// The A functions convert window text through the ANSI code page, which Wine takes from the
// locale, so byte comparisons of Cyrillic texts hold only under 1251.
TEST(FecEnvironment, AnsiCodePageIs1251) {
    EXPECT_EQ(GetACP(), 1251u) << "wine-run must set LC_ALL=ru_RU.UTF-8";
}

TEST(FecTemplate, ResourceOneMatchesTheLayoutTable) {
    Station station(fec_dll(), "template");
    check_template(station.module(), fec_build().dialog);
}

TEST(FecWindow, LiveDialogStyleTitleControlsAndOrder) {
    FecBench bench;
    auto s = bench.open("live");
    EXPECT_EQ(GetWindow(s->window, GW_OWNER), bench.host.main_window());
    check_live_dialog(s->window, fec_build().dialog);
    EXPECT_EQ(field(s->window, ids::FECWEAVE_MISSED), fec_build().interleaved ? "0" : "<none>");
}

TEST(FecWindow, ControlsInsideTheWindowAndEveryTextWhole) {
    FecBench bench;
    auto s = bench.open("layout");
    if (fec_build().interleaved)
        set_field(s->window, ids::FECWEAVE_DEPTH, "64");
    check_layout_fits(s->window);
}

struct HostPlace {
    int left, top, width, height;
};

TEST(FecWindow, PlacedInPixelsBesideTheHostWindowOnce) {
    const HostPlace places[] = {{200, 100, 640, 480}, {20, 10, 1100, 800}, {400, 0, 300, 200}};
    int n = 0;
    for (const HostPlace &p : places) {
        SCOPED_TRACE("host at " + describe(Box{p.left, p.top, p.width, p.height}));
        FecBench bench;
        // The host must be moved before open(), because the dialog takes its place from the host
        // window as it stands then.
        MoveWindow(bench.host.main_window(), p.left, p.top, p.width, p.height, TRUE);
        auto s = bench.open("place" + std::to_string(n++));
        // The left edge is counted back from the host's right edge: a host at 200, 100 and 640
        // wide puts the dialog at 200 + 640 - 180 = 660 and 100 + 124 = 224.
        const Box want{p.left + p.width - 180, p.top + 124, 140, fec_build().height};
        EXPECT_EQ(describe(window_box(s->window)), describe(want));
        // The window does not follow later moves of the host's window.
        MoveWindow(bench.host.main_window(), p.left + 50, p.top + 60, p.width, p.height, TRUE);
        pump(s->window, 20);
        EXPECT_EQ(describe(window_box(s->window)), describe(want));
    }
}

// Puts both counters at 1 through the receive hook: one repaired frame, one beyond repair.
void count_one_each(FecStation &s) {
    const Bytes frame = pattern_frame(40, 5);
    Bytes coded = s.send(frame);
    // One changed byte is within what the code can repair, so the hook returns the very frame that
    // was sent.
    coded[1] ^= 0x01;
    ASSERT_EQ(s.receive(coded), std::vector<Bytes>{frame});
    coded = s.send(frame);
    // The XOR value k + 1 runs from 1 to 15 and is never 0, so 15 bytes in a row really differ,
    // too many to repair.
    for (size_t k = 0; k < 15; ++k)
        coded[k] ^= static_cast<uint8_t>(k + 1);
    s.receive(coded);
    ASSERT_EQ(s.counters(), std::make_pair(std::string("1"), std::string("1")));
}

TEST(FecCommands, ResetButtonZeroesTheCountersAndKeepsTheDepth) {
    FecBench bench;
    auto s = bench.open("reset");
    count_one_each(*s);
    if (fec_build().interleaved)
        set_field(s->window, ids::FECWEAVE_DEPTH, "12");

    {
        CommandSpy spy(s->window);
        click_button(s->window, ids::RESET);
        EXPECT_EQ(spy.commands, std::vector<WPARAM>{ids::RESET})
            << "BN_CLICKED of the reset button";
    }
    EXPECT_EQ(s->counters(), std::make_pair(std::string("0"), std::string("0")));
    if (fec_build().interleaved) {
        EXPECT_EQ(field(s->window, ids::FECWEAVE_DEPTH), "12");
    }

    // The counters themselves were reset, not only their fields: counting goes on from 0.
    const Bytes frame = pattern_frame(30, 9);
    Bytes coded = s->send(frame);
    coded[0] ^= 0x10;
    ASSERT_EQ(s->receive(coded), std::vector<Bytes>{frame});
    EXPECT_EQ(s->counters(), std::make_pair(std::string("1"), std::string("0")));

    // A click of the mouse through the system's input queue does the same.
    mouse_click(s->window, GetDlgItem(s->window, ids::RESET));
    EXPECT_EQ(s->counters(), std::make_pair(std::string("0"), std::string("0")));
    if (fec_build().interleaved) {
        EXPECT_EQ(field(s->window, ids::FECWEAVE_DEPTH), "12");
    }

    s->close();
    const std::vector<Bytes> lines = bench.probe.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(to_hex(lines[1]), to_hex(result_line(CORRECTED_PREFIX, "0")));
    EXPECT_EQ(to_hex(lines[2]), to_hex(result_line(MISSED_PREFIX, "0")));
}

// One row of the table below. Key puts the focus on a control and presses a key there; Send passes
// key_or_wparam straight on as the wparam of WM_COMMAND and leaves focus unused.
struct Command {
    const char *what;
    enum { Key, Send } how;
    UINT key_or_wparam;
    int focus;                   // control that has the focus when a key is pressed
    std::vector<WPARAM> arrives; // WM_COMMAND wparams the dialog receives
};

TEST(FecCommands, EnterEscapeAndOtherCommandsChangeNothing) {
    const int counter = fec_build().corrected_id;
    const int last_field = fec_build().interleaved ? ids::FECWEAVE_DEPTH : fec_build().missed_id;
    const std::vector<Command> commands{
        {"Enter in a counter field", Command::Key, VK_RETURN, counter, {IDOK}},
        {"Escape in a counter field", Command::Key, VK_ESCAPE, counter, {IDCANCEL}},
        {"Enter in the last field", Command::Key, VK_RETURN, last_field, {IDOK}},
        {"Escape in the last field", Command::Key, VK_ESCAPE, last_field, {IDCANCEL}},
        {"IDOK", Command::Send, IDOK, 0, {IDOK}},
        {"IDCANCEL", Command::Send, IDCANCEL, 0, {IDCANCEL}},
        {"101 with notification code 1",
         Command::Send,
         MAKEWPARAM(ids::RESET, 1),
         0,
         {MAKEWPARAM(ids::RESET, 1)}},
        {"EN_CHANGE of a field",
         Command::Send,
         MAKEWPARAM(last_field, EN_CHANGE),
         0,
         {MAKEWPARAM(last_field, EN_CHANGE)}},
    };
    FecBench bench;
    auto s = bench.open("commands");
    count_one_each(*s);
    if (fec_build().interleaved)
        set_field(s->window, ids::FECWEAVE_DEPTH, "3");
    for (const Command &c : commands) {
        SCOPED_TRACE(c.what);
        CommandSpy spy(s->window);
        if (c.how == Command::Key) {
            const HWND target = GetDlgItem(s->window, c.focus);
            SetFocus(target);
            ASSERT_EQ(GetFocus(), target);
            press_key(s->window, target, c.key_or_wparam);
        } else {
            EXPECT_EQ(SendMessageA(s->window, WM_COMMAND, c.key_or_wparam, 0), 0);
            pump(s->window, 20);
        }
        EXPECT_EQ(spy.commands, c.arrives);
        ASSERT_TRUE(IsWindow(s->window));
        EXPECT_TRUE(IsWindowVisible(s->window));
        EXPECT_EQ(s->counters(), std::make_pair(std::string("1"), std::string("1")));
        if (fec_build().interleaved) {
            EXPECT_EQ(field(s->window, ids::FECWEAVE_DEPTH), "3");
        }
    }
    s->close();
    const std::vector<Bytes> lines = bench.probe.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(to_hex(lines[1]), to_hex(result_line(CORRECTED_PREFIX, "1")));
    EXPECT_EQ(to_hex(lines[2]), to_hex(result_line(MISSED_PREFIX, "1")));
}

} // namespace
} // namespace kfw
