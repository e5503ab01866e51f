#pragma once
// Host side of the headless window layer: what a test or tool does in place of a desktop.
// Windows, timers and the clock are per thread: a thread sees the windows it created, so a host
// drives each station (its PluginInit, hooks and window) from one thread.
#include "platform.h"
#include "resources/dialog_template.h"

#include <cstdint>
#include <string>
#include <vector>

#define KFWIN_API __attribute__((visibility("default")))

namespace kf::headless {

struct ControlInfo {
    int id;
    ControlKind kind;
    uint32_t style;
    std::string text;
    platform::Rect rect; // dialog units: left, top, right, bottom
};

// A top-level window standing for the host's main window, at a screen rectangle.
KFWIN_API platform::WindowHandle create_main_window(platform::Rect screen_rect);
// Live dialogs owned by `owner`, in creation order.
KFWIN_API std::vector<platform::WindowHandle> owned_dialogs(platform::WindowHandle owner);
// The first live dialog owned by `owner`, or null.
KFWIN_API platform::WindowHandle find_statistics_window(platform::WindowHandle owner);
KFWIN_API bool is_window(platform::WindowHandle window);
KFWIN_API std::string window_title(platform::WindowHandle window);
KFWIN_API uint32_t window_style(platform::WindowHandle window);
KFWIN_API std::vector<ControlInfo> dialog_controls(platform::WindowHandle dialog);
// Text of a control, or nullopt-like empty with found = false when the control does not exist.
KFWIN_API bool control_text(platform::WindowHandle dialog, int control_id, std::string &text);
// Sets a control's text as a user typing would (no message is sent to the dialog procedure).
KFWIN_API bool set_control_text(platform::WindowHandle dialog, int control_id,
                                const std::string &text);
// Calls the dialog procedure with a message, as the dialog manager would.
KFWIN_API platform::DialogResult send_message(platform::WindowHandle dialog, platform::Message msg,
                                              platform::WParam wparam, platform::LParam lparam);
KFWIN_API platform::DialogResult send_command(platform::WindowHandle dialog,
                                              platform::WParam wparam);

// The calling thread's clock: thread timers run only from advance_clock, never inside a hook.
KFWIN_API uint64_t clock_ms();
// Advances the calling thread's clock by `ms`, running every timer that falls due on the way.
KFWIN_API void advance_clock(uint32_t ms);
KFWIN_API int pending_timers();
// Makes the next timer creation on this thread fail (returns 0), as a platform out of resources.
KFWIN_API void fail_next_timer();

} // namespace kf::headless
