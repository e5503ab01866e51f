#pragma once
// Platform operations used by the plug-ins: modeless dialogs, control texts, window placement
// and thread timers without a window. platform_types.h comes from the platform's own directory.
#include "platform_types.h"

#include <cstdint>

namespace kf::platform {

struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Modeless dialog from the module's dialog template `template_id`, owned by `owner`.
WindowHandle create_dialog(InstanceHandle module, int template_id, WindowHandle owner,
                           DialogProc proc, LParam param);
void destroy_window(WindowHandle window);
// Outer rectangle in screen coordinates.
Rect window_rect(WindowHandle window);
void move_window(WindowHandle window, int x, int y, int width, int height, bool repaint);
void set_control_text(WindowHandle dialog, int control_id, const char *text);
// Copies at most size - 1 bytes and a terminating NUL; returns the bytes copied.
int get_control_text(WindowHandle dialog, int control_id, char *buffer, int size);
// Thread timer without a window; returns its identifier, 0 on failure.
TimerId start_thread_timer(uint32_t period_ms, TimerProc proc);
void stop_thread_timer(TimerId timer);

} // namespace kf::platform
