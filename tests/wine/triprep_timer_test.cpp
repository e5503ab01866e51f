// The receive idle timer of triprep.dll: a thread timer without a window, run by this thread's
// message dispatch. The module's SetTimer and KillTimer calls are recorded at its imports.
#include "triprep_support.h"

#include <gtest/gtest.h>

namespace kfw {
namespace {

std::string times(const std::vector<DWORD> &at) {
    std::string out;
    for (DWORD t : at)
        out += std::to_string(t) + " ms ";
    return out;
}

std::string describe(const std::vector<TimerCall> &calls) {
    std::string out;
    for (const TimerCall &c : calls)
        out += (c.kind == TimerCall::Set ? "SetTimer(" : "KillTimer(") +
               std::to_string(reinterpret_cast<uintptr_t>(c.window)) + ", " + std::to_string(c.id) +
               (c.kind == TimerCall::Set ? ", " + std::to_string(c.period) : std::string()) +
               ") = " + std::to_string(c.result) + "\n";
    return out;
}

// A station whose timer calls are recorded.
struct WatchedTriprep : Triprep {
    explicit WatchedTriprep(const std::string &name) : Triprep(name) {
        watched = watch_timer_imports(station.module(), &timers);
    }
    bool watched = false;
    std::vector<TimerCall> timers;
};

// The one-second thread timer without a window that a receive call arms.
void expect_armed(const TimerCall &c) {
    EXPECT_EQ(c.kind, TimerCall::Set);
    EXPECT_EQ(c.window, nullptr);
    EXPECT_EQ(c.id, 0u);
    EXPECT_EQ(c.period, 1000u);
    EXPECT_NE(c.result, 0u);
}

void expect_stops(const TimerCall &c, UINT_PTR id) {
    EXPECT_EQ(c.kind, TimerCall::Kill);
    EXPECT_EQ(c.window, nullptr);
    EXPECT_EQ(c.id, id);
}

TEST(TriprepIdleTimer, DropsAPartialFrameAfterASecondOfSilence) {
    WatchedTriprep t("idle-fires");
    ASSERT_TRUE(t.watched);
    EXPECT_TRUE(t.station.rx(hex("07 00 1C 38")).empty());
    const DWORD origin = GetTickCount();
    Dispatch d;
    dispatch_for(2300, origin, d);
    EXPECT_EQ(d.faults, 0);
    // Once, about a second after the receive call; the callback stops its timer.
    ASSERT_EQ(d.thread_timer_at.size(), 1u) << times(d.thread_timer_at);
    EXPECT_GE(d.thread_timer_at[0], 950u);
    EXPECT_LE(d.thread_timer_at[0], 1600u);
    ASSERT_EQ(t.timers.size(), 2u) << describe(t.timers);
    expect_armed(t.timers[0]);
    expect_stops(t.timers[1], t.timers[0].result);
    // The held bytes are gone: the FEND closes an empty frame, and no timer is left to stop.
    EXPECT_EQ(to_hex(t.station.rx(hex("C0"))), "C0 C0");
    EXPECT_EQ(t.timers.size(), 2u) << describe(t.timers);
    // The transmit side is untouched by the timer.
    EXPECT_EQ(to_hex(t.station.tx(hex("41 C0"))), "C0 07 00 1C C0");
    t.close();
    EXPECT_EQ(t.timers.size(), 2u) << "close stops no timer:\n" << describe(t.timers);
}

TEST(TriprepIdleTimer, ZeroByteCallsEveryHalfSecondKeepTheFrame) {
    WatchedTriprep t("idle-kept");
    ASSERT_TRUE(t.watched);
    EXPECT_TRUE(t.station.rx(hex("07 00")).empty());
    const DWORD origin = GetTickCount();
    Dispatch d;
    for (int i = 0; i < 5; ++i) {
        dispatch_for(500, origin, d);
        EXPECT_TRUE(t.station.rx({}).empty());
    }
    dispatch_for(500, origin, d);
    EXPECT_EQ(d.faults, 0);
    EXPECT_TRUE(d.thread_timer_at.empty()) << times(d.thread_timer_at);
    // Every call stops the pending timer and arms a new one.
    ASSERT_EQ(t.timers.size(), 11u) << describe(t.timers);
    expect_armed(t.timers[0]);
    for (size_t i = 1; i < t.timers.size(); i += 2) {
        expect_stops(t.timers[i], t.timers[i - 1].result);
        expect_armed(t.timers[i + 1]);
    }
    EXPECT_EQ(to_hex(t.station.rx(hex("1C C0"))), "C0 41 C0");
}

TEST(TriprepIdleTimer, NeverRunsWithoutDispatch) {
    Triprep t("idle-undispatched");
    EXPECT_TRUE(t.station.rx(hex("07 00")).empty());
    // The timer is due, but nothing dispatches it: the next receive call stops it first.
    Sleep(1200);
    EXPECT_EQ(to_hex(t.station.rx(hex("1C C0"))), "C0 41 C0");
    // Nothing is held any more, so no timer is pending.
    Dispatch d;
    dispatch_for(1200, GetTickCount(), d);
    EXPECT_TRUE(d.thread_timer_at.empty()) << times(d.thread_timer_at);
}

TEST(TriprepIdleTimer, PendingEscapeWithoutFrameBytesArmsNoTimer) {
    WatchedTriprep t("idle-escape");
    ASSERT_TRUE(t.watched);
    EXPECT_TRUE(t.station.rx(hex("DB")).empty());
    EXPECT_TRUE(t.timers.empty()) << describe(t.timers);
    Dispatch d;
    dispatch_for(1300, GetTickCount(), d);
    EXPECT_TRUE(d.thread_timer_at.empty()) << times(d.thread_timer_at);
    // The escape still applies to the next byte, however late.
    EXPECT_EQ(to_hex(t.station.rx(hex("DC 01 00 C0"))), "C0 04 C0");
}

TEST(TriprepIdleTimer, CloseStopsAPendingTimer) {
    Dispatch d;
    {
        WatchedTriprep t("idle-close");
        ASSERT_TRUE(t.watched);
        EXPECT_TRUE(t.station.rx(hex("07 00 1C")).empty());
        t.close();
        ASSERT_EQ(t.timers.size(), 2u) << describe(t.timers);
        expect_armed(t.timers[0]);
        expect_stops(t.timers[1], t.timers[0].result);
        // Unloaded with the timer stopped: a callback now would run in unmapped code.
        t.station.unload();
        dispatch_for(1400, GetTickCount(), d);
    }
    EXPECT_EQ(d.faults, 0);
    EXPECT_TRUE(d.thread_timer_at.empty()) << times(d.thread_timer_at);
}

} // namespace
} // namespace kfw
