// Win32 platform: the operations of platform.h as the USER32 calls themselves.
#include "platform.h"

namespace kf::platform {

// Creates a modeless dialog: the call returns at once, and the dialog works only while the calling
// thread dispatches messages.
WindowHandle create_dialog(InstanceHandle module, int template_id, WindowHandle owner,
                           DialogProc proc, LParam param) {
    return CreateDialogParamA(module, MAKEINTRESOURCEA(template_id), owner, proc, param);
}

void destroy_window(WindowHandle window) {
    DestroyWindow(window);
}

Rect window_rect(WindowHandle window) {
    RECT r{};
    GetWindowRect(window, &r);
    // The edges are screen coordinates, with right and bottom just outside the window, so width is
    // right - left.
    return Rect{r.left, r.top, r.right, r.bottom};
}

void move_window(WindowHandle window, int x, int y, int width, int height, bool repaint) {
    MoveWindow(window, x, y, width, height, repaint ? TRUE : FALSE);
}

void set_control_text(WindowHandle dialog, int control_id, const char *text) {
    SetDlgItemTextA(dialog, control_id, text);
}

int get_control_text(WindowHandle dialog, int control_id, char *buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    // Leaves a valid empty string in case the call below writes nothing. The size includes the
    // terminator.
    buffer[0] = '\0';
    return static_cast<int>(GetDlgItemTextA(dialog, control_id, buffer, size));
}

TimerId start_thread_timer(uint32_t period_ms, TimerProc proc) {
    // With no window, Windows ignores the id passed in and picks a new one; that returned id is
    // what stop_thread_timer needs. The callback runs while this thread dispatches messages.
    return SetTimer(nullptr, 0, period_ms, proc);
}

void stop_thread_timer(TimerId timer) {
    KillTimer(nullptr, timer);
}

} // namespace kf::platform
