/*
 * Shows two counters and an optional ratio in a module's dialog. The counters belong to the
 * module: a StatisticsView refers to them, so a refresh prints their present values and the reset
 * button clears the originals. The window handle lives in the HostBinding, which creation fills
 * and destruction sets back to null.
 */
#include "frame/statistics_window.h"

#include "frame/counter_text.h"

namespace kf {
namespace {

void set_number(platform::WindowHandle window, int control, StatCounter value) {
    char text[COUNTER_TEXT_SIZE];
    counter_text(text, value);
    platform::set_control_text(window, control, text);
}

// The ratio shown: 1 / total while no error is counted, so the field gives the resolution.
double shown_ratio(StatCounter errors, StatCounter total) {
    if (total == 0)
        return 0.0;
    // With 1000 counted and no errors the field shows 1/1000 = 0.001; with 5 errors it shows
    // 5/1000 = 0.005.
    if (errors == 0)
        return 1.0 / static_cast<double>(total);
    return static_cast<double>(errors) / static_cast<double>(total);
}

} // namespace

void create_statistics_window(HostBinding &binding, platform::DialogProc proc) {
    // A module initialised again without a close keeps one window: the new one replaces the old.
    destroy_statistics_window(binding);
    binding.stats_window = platform::create_dialog(binding.instance, STATISTICS_TEMPLATE_ID,
                                                   binding.host.main_window, proc, 0);
}

void destroy_statistics_window(HostBinding &binding) {
    if (binding.stats_window != nullptr)
        platform::destroy_window(binding.stats_window);
    // Clearing the handle makes a second destroy harmless and lets creation call this function
    // unconditionally.
    binding.stats_window = nullptr;
}

void refresh_statistics(const StatisticsView &view) {
    const platform::WindowHandle window = view.binding.stats_window;
    set_number(window, view.layout.counter_controls[0], view.first);
    set_number(window, view.layout.counter_controls[1], view.second);
    if (view.layout.ratio_control != NO_CONTROL) {
        char text[COUNTER_TEXT_SIZE];
        // The second counter is the error count and the first is the total, so the arguments are
        // in reverse order of the view.
        ratio_text(text, shown_ratio(view.second, view.first));
        platform::set_control_text(window, view.layout.ratio_control, text);
    }
}

platform::DialogResult statistics_handle_message(const StatisticsView &view,
                                                 platform::WindowHandle dialog,
                                                 platform::Message message,
                                                 platform::WParam wparam) {
    if (message == platform::MSG_INITDIALOG) {
        const platform::Rect host = platform::window_rect(view.binding.host.main_window);
        // Moves the dialog argument, not binding.stats_window, which is assigned only after
        // create_dialog returns. The x position counts back from the host's right edge: an edge at
        // 900 with an offset of 300 gives 600.
        platform::move_window(dialog, host.right - view.layout.left_from_host_right,
                              host.top + view.layout.top_below_host_top, view.layout.width,
                              view.layout.height, true);
    } else if (message == platform::MSG_COMMAND && wparam == RESET_BUTTON_ID) {
        view.first = 0;
        view.second = 0;
        // Redraws at once, so the zeros show without waiting for the next refresh.
        refresh_statistics(view);
    }
    return 0;
}

} // namespace kf
