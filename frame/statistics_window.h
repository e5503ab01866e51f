#pragma once
// The statistics window: a modeless dialog beside the host's main window that shows two
// counters (and, where the layout has one, their ratio) and resets them.
#include "frame/host_binding.h"
#include "resources/statistics_ids.h"

#include <cstdint>

namespace kf {

// Counters shown in the window. Wider than the 32-bit counts the window was designed for, so
// that long runs never wrap; values below 2^31 print exactly as 32-bit counts would.
using StatCounter = int64_t;

inline constexpr int RESET_BUTTON_ID = KF_RESET_BUTTON_ID;
inline constexpr int STATISTICS_TEMPLATE_ID = KF_STATISTICS_TEMPLATE_ID;
inline constexpr int NO_CONTROL = 0;

struct StatisticsLayout {
    // Placement in pixels relative to the host's main window.
    int32_t left_from_host_right;
    int32_t top_below_host_top;
    int32_t width;
    int32_t height;
    int counter_controls[2];
    int ratio_control; // NO_CONTROL when the window shows no ratio
};

struct StatisticsView {
    const StatisticsLayout &layout;
    HostBinding &binding;
    StatCounter &first;
    StatCounter &second;
};

// Creates the window from the module's template 1, owned by the host's main window, in place of
// one that an earlier initialisation left open.
void create_statistics_window(HostBinding &binding, platform::DialogProc proc);
void destroy_statistics_window(HostBinding &binding);
void refresh_statistics(const StatisticsView &view);
// The dialog procedure's body: placement at WM_INITDIALOG, reset on command 101, 0 for all.
platform::DialogResult statistics_handle_message(const StatisticsView &view,
                                                 platform::WindowHandle dialog,
                                                 platform::Message message,
                                                 platform::WParam wparam);

// The dialog procedure of a module whose statistics view `view` gives.
template <StatisticsView (*view)()>
platform::DialogResult KF_CALLBACK statistics_dialog_proc(platform::WindowHandle dialog,
                                                          platform::Message message,
                                                          platform::WParam wparam,
                                                          platform::LParam) {
    return statistics_handle_message(view(), dialog, message, wparam);
}

// Increments a counter; it stops at its largest value instead of wrapping.
inline void counter_increment(StatCounter &counter, StatCounter amount = 1) {
    constexpr StatCounter max = INT64_MAX;
    counter = counter > max - amount ? max : counter + amount;
}

} // namespace kf
