// Host-side functions of the headless layer.
#include "window_registry.h"

namespace kf::headless {

using platform::Window;
using platform::WindowHandle;

KFWIN_API WindowHandle create_main_window(platform::Rect screen_rect) {
    std::lock_guard lock(registry().mutex);
    auto window = std::make_unique<Window>();
    window->rect = screen_rect;
    window->title = "host";
    // The raw pointer is taken before the move empties `window`. It stays valid as a handle when
    // the vector grows, since only the unique_ptr moves and not the Window.
    Window *handle = window.get();
    registry().windows.push_back(std::move(window));
    return handle;
}

// Lists the dialogs in registry order. The owner is only compared, never dereferenced, so an
// unknown handle gives an empty list.
KFWIN_API std::vector<WindowHandle> owned_dialogs(WindowHandle owner) {
    std::lock_guard lock(registry().mutex);
    std::vector<WindowHandle> result;
    for (auto &w : registry().windows)
        if (w->is_dialog && w->owner == owner)
            result.push_back(w.get());
    return result;
}

// Takes no lock itself: owned_dialogs locks the registry, and holding the mutex here as well would
// lock it twice on one thread.
KFWIN_API WindowHandle find_statistics_window(WindowHandle owner) {
    auto dialogs = owned_dialogs(owner);
    return dialogs.empty() ? nullptr : dialogs.front();
}

KFWIN_API bool is_window(WindowHandle window) {
    std::lock_guard lock(registry().mutex);
    return registry().find(window) != nullptr;
}

KFWIN_API std::string window_title(WindowHandle window) {
    std::lock_guard lock(registry().mutex);
    Window *w = registry().find(window);
    // The title is copied while the lock is held, so the caller's string does not depend on the
    // window living on. An unknown handle gives an empty title.
    return w != nullptr ? w->title : std::string{};
}

KFWIN_API uint32_t window_style(WindowHandle window) {
    std::lock_guard lock(registry().mutex);
    Window *w = registry().find(window);
    return w != nullptr ? w->style : 0;
}

// Returns a snapshot: later changes to the dialog's controls do not show in it, and editing it
// does not alter the dialog.
KFWIN_API std::vector<ControlInfo> dialog_controls(WindowHandle dialog) {
    std::lock_guard lock(registry().mutex);
    Window *w = registry().find(dialog);
    return w != nullptr ? w->controls : std::vector<ControlInfo>{};
}

// The result tells an empty control from a missing one; on false `text` keeps its old value.
KFWIN_API bool control_text(WindowHandle dialog, int control_id, std::string &text) {
    std::lock_guard lock(registry().mutex);
    if (Window *w = registry().find(dialog))
        for (auto &control : w->controls)
            if (control.id == control_id) {
                text = control.text;
                return true;
            }
    return false;
}

KFWIN_API bool set_control_text(WindowHandle dialog, int control_id, const std::string &text) {
    std::lock_guard lock(registry().mutex);
    if (Window *w = registry().find(dialog))
        for (auto &control : w->controls)
            if (control.id == control_id) {
                // Writes the record directly; the dialog procedure gets no message about the
                // change.
                control.text = text;
                return true;
            }
    return false;
}

KFWIN_API platform::DialogResult send_message(WindowHandle dialog, platform::Message msg,
                                              platform::WParam wparam, platform::LParam lparam) {
    // The procedure is looked up under the lock but called after its release, because it may call
    // functions that lock the registry again.
    platform::DialogProc proc = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        if (Window *w = registry().find(dialog))
            proc = w->proc;
    }
    return proc != nullptr ? proc(dialog, msg, wparam, lparam) : 0;
}

// Runs the dialog procedure on the calling thread and returns when it has finished, so the effects
// of a click are visible to the next statement.
KFWIN_API platform::DialogResult send_command(WindowHandle dialog, platform::WParam wparam) {
    return send_message(dialog, platform::MSG_COMMAND, wparam, 0);
}

} // namespace kf::headless
