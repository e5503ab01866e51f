// Host side of the headless layer: the main window is a record like the dialogs, the message
// loop advances the thread's clock.
#include "host_window.h"

#include "window_registry.h"

namespace kf::platform {

KFWIN_API WindowHandle create_host_window() {
    auto window = std::make_unique<Window>();
    // Edges, not sizes: left 100, top 50, right 900, bottom 650 make a window of 800 by 600.
    window->rect = {100, 50, 900, 650};
    window->title = "host";
    // The raw pointer is taken before the move empties `window`. It serves as the handle, while
    // the registry owns the record until destroy_window() erases it.
    Window *handle = window.get();
    headless::registry().windows.push_back(std::move(window));
    return handle;
}

KFWIN_API void destroy_host_window(WindowHandle window) {
    destroy_window(window);
}

KFWIN_API void run_host_messages(uint32_t elapsed_ms) {
    headless::advance_clock(elapsed_ms);
}

// Lists direct dialogs only, in creation order. A dialog owned by another dialog in the result is
// not included.
KFWIN_API std::vector<WindowHandle> owned_windows(WindowHandle owner) {
    std::vector<WindowHandle> result;
    for (auto &w : headless::registry().windows)
        if (w->is_dialog && w->owner == owner)
            result.push_back(w.get());
    return result;
}

// Looks in the calling thread's registry only, so a window created by another thread counts as no
// window here.
KFWIN_API bool is_window(WindowHandle window) {
    return headless::registry().find(window) != nullptr;
}

KFWIN_API std::string window_title(WindowHandle window) {
    Window *w = headless::registry().find(window);
    return w != nullptr ? w->title : std::string{};
}

// An unknown handle gives 0, which a window without style bits, such as the host window, gives
// too.
KFWIN_API uint32_t window_style(WindowHandle window) {
    Window *w = headless::registry().find(window);
    return w != nullptr ? w->style : 0;
}

KFWIN_API DialogResult send_command(WindowHandle dialog, WParam wparam) {
    Window *w = headless::registry().find(dialog);
    // The procedure may create or destroy windows: it is called with no record held.
    const DialogProc proc = w != nullptr ? w->proc : nullptr;
    // The procedure runs synchronously and gets 0 as its last argument. A result of 0 can also
    // mean that the window is unknown or has no procedure.
    return proc != nullptr ? proc(dialog, MSG_COMMAND, wparam, 0) : 0;
}

} // namespace kf::platform

namespace kf::headless {

// Returns a snapshot: later changes to the dialog's texts do not show in it, and editing it does
// not change the dialog.
KFWIN_API std::vector<ControlInfo> dialog_controls(platform::WindowHandle dialog) {
    platform::Window *w = registry().find(dialog);
    return w != nullptr ? w->controls : std::vector<ControlInfo>{};
}

KFWIN_API bool control_text(platform::WindowHandle dialog, int control_id, std::string &text) {
    if (platform::Window *w = registry().find(dialog))
        for (auto &control : w->controls)
            if (control.id == control_id) {
                // `text` is written only on a match, so the caller's string keeps its value when
                // the result is false.
                text = control.text;
                return true;
            }
    return false;
}

KFWIN_API bool type_control_text(platform::WindowHandle dialog, int control_id,
                                 const std::string &text) {
    if (platform::Window *w = registry().find(dialog))
        for (auto &control : w->controls)
            if (control.id == control_id) {
                control.text = text;
                return true;
            }
    return false;
}

} // namespace kf::headless
