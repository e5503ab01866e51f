// Thread timers of the headless layer. Each thread has its own clock and timers, as each Windows
// thread has its own message queue; timers run only when the host advances its clock.
#include "kfwin_host.h"

#include <algorithm>
#include <vector>

namespace kf::headless {
namespace {

struct Timer {
    platform::TimerId id;
    uint32_t period_ms;
    uint64_t due_ms;
    platform::TimerProc proc;
};

struct ThreadTimers {
    uint64_t now_ms = 0;
    platform::TimerId next_id = 0x7FFF0001;
    bool fail_next = false;
    std::vector<Timer> timers;
};

ThreadTimers &timers() {
    thread_local ThreadTimers state;
    return state;
}

} // namespace

KFWIN_API uint64_t clock_ms() {
    return timers().now_ms;
}

KFWIN_API int pending_timers() {
    return static_cast<int>(timers().timers.size());
}

KFWIN_API void fail_next_timer() {
    timers().fail_next = true;
}

KFWIN_API void advance_clock(uint32_t ms) {
    ThreadTimers &t = timers();
    const uint64_t target = t.now_ms + ms;
    for (;;) {
        auto next =
            std::min_element(t.timers.begin(), t.timers.end(),
                             [](const Timer &a, const Timer &b) { return a.due_ms < b.due_ms; });
        if (next == t.timers.end() || next->due_ms > target)
            break;
        t.now_ms = next->due_ms;
        next->due_ms += std::max<uint32_t>(next->period_ms, 1);
        const Timer fired = *next; // the callback may start or stop timers
        fired.proc(nullptr, platform::MSG_TIMER, fired.id,
                   static_cast<platform::TimerTime>(t.now_ms));
    }
    t.now_ms = target;
}

} // namespace kf::headless

namespace kf::platform {

KFWIN_API TimerId start_thread_timer(uint32_t period_ms, TimerProc proc) {
    auto &t = headless::timers();
    if (t.fail_next || proc == nullptr) {
        t.fail_next = false;
        return 0;
    }
    TimerId id = t.next_id++;
    t.timers.push_back({id, period_ms, t.now_ms + std::max<uint32_t>(period_ms, 1), proc});
    return id;
}

KFWIN_API void stop_thread_timer(TimerId timer) {
    std::erase_if(headless::timers().timers, [timer](const auto &t) { return t.id == timer; });
}

} // namespace kf::platform
