#pragma once
// What only the headless desktop offers a test: a dialog's controls as laid out, typing into a
// control, the simulated clock and its timers, and a timer that fails to start. Everything a
// host does on either platform is in host_window.h.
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

KFWIN_API std::vector<ControlInfo> dialog_controls(platform::WindowHandle dialog);
// Copies a control's text; false when the dialog has no such control.
KFWIN_API bool control_text(platform::WindowHandle dialog, int control_id, std::string &text);
// Sets a control's text as a user typing would (no message is sent to the dialog procedure);
// false when the dialog has no such control.
KFWIN_API bool type_control_text(platform::WindowHandle dialog, int control_id,
                                 const std::string &text);

// The calling thread's clock: thread timers run only from advance_clock, never inside a hook.
KFWIN_API uint64_t clock_ms();
// Advances the calling thread's clock by `ms`, running every timer that falls due on the way.
KFWIN_API void advance_clock(uint32_t ms);
KFWIN_API int pending_timers();
// Makes the next timer creation on this thread fail (returns 0), as a platform out of resources.
KFWIN_API void fail_next_timer();

} // namespace kf::headless
