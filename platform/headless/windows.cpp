// Windows and dialogs of the headless layer: in-process records with their controls and texts.
#include "window_registry.h"

#include <algorithm>
#include <cstring>

namespace kf::headless {

WindowRegistry &registry() {
    thread_local WindowRegistry instance;
    return instance;
}

// Compares addresses before reading through the handle, so an unknown one simply yields null. A
// hit is cached in last_found; a miss leaves the cache as it was.
platform::Window *WindowRegistry::find(platform::WindowHandle handle) {
    if (handle == nullptr)
        return nullptr;
    if (handle == last_found)
        return last_found;
    for (auto &window : windows)
        if (window.get() == handle)
            return last_found = window.get();
    return nullptr;
}

namespace {

// Dialog units to pixels for the 8-point dialog font (average character 6 x 13 pixels).
int32_t dialog_x_to_pixels(int32_t units) {
    // Multiplying first keeps the precision: 7 units give 42 / 4 = 10 pixels, where dividing first
    // would give 6.
    return units * 6 / 4;
}
int32_t dialog_y_to_pixels(int32_t units) {
    return units * 13 / 8;
}

const DialogTemplate *find_template(platform::InstanceHandle module, int template_id) {
    if (module == nullptr)
        return nullptr;
    for (int i = 0; i < module->dialog_count; ++i)
        if (module->dialogs[i].id == template_id)
            return &module->dialogs[i];
    return nullptr;
}

// The result points into the dialog's control vector, so it is valid only while that vector is
// neither resized nor destroyed. With duplicate identifiers the first control wins.
headless::ControlInfo *find_control(platform::Window &dialog, int control_id) {
    for (auto &control : dialog.controls)
        if (control.id == control_id)
            return &control;
    return nullptr;
}

} // namespace

} // namespace kf::headless

namespace kf::platform {

using headless::registry;

// Builds the record from the template, registers it and only then calls the procedure. An unknown
// template, or an owner that is not a live window of this thread, gives null before anything is
// created.
KFWIN_API WindowHandle create_dialog(InstanceHandle module, int template_id, WindowHandle owner,
                                     DialogProc proc, LParam param) {
    const DialogTemplate *tpl = headless::find_template(module, template_id);
    if (tpl == nullptr)
        return nullptr;
    if (owner != nullptr && registry().find(owner) == nullptr)
        return nullptr;
    auto window = std::make_unique<Window>();
    window->owner = owner;
    window->is_dialog = true;
    window->title = tpl->title;
    window->style = tpl->style;
    window->proc = proc;
    // Converts both edges rather than the size, so rounding can change the width: x 1 and width 1
    // give edges 1 and 3, two pixels wide, though one unit alone converts to 1.
    window->rect = {headless::dialog_x_to_pixels(tpl->x), headless::dialog_y_to_pixels(tpl->y),
                    headless::dialog_x_to_pixels(tpl->x + tpl->width),
                    headless::dialog_y_to_pixels(tpl->y + tpl->height)};
    for (int i = 0; i < tpl->control_count; ++i) {
        const ControlTemplate &c = tpl->controls[i];
        // Control rectangles turn from position and size into edges but stay in dialog units,
        // unlike the window's own rectangle.
        window->controls.push_back(
            {c.id, c.kind, c.style, c.text, Rect{c.x, c.y, c.x + c.width, c.y + c.height}});
    }
    Window *created = window.get();
    // Registration comes before MSG_INITDIALOG, because the procedure may already set control
    // texts through the handle, and those calls look it up in the registry.
    registry().windows.push_back(std::move(window));
    if (proc != nullptr)
        proc(created, MSG_INITDIALOG, 0, param);
    return created;
}

KFWIN_API void destroy_window(WindowHandle window) {
    auto &windows = registry().windows;
    // Destroying a window destroys the windows it owns.
    std::vector<Window *> doomed{window};
    // The list grows while it is scanned, which reaches indirect ownership: if A owns B and B owns
    // C, it goes from A to A, B and then A, B, C. An index is used because push_back may move the
    // elements.
    for (size_t i = 0; i < doomed.size(); ++i)
        for (auto &w : windows)
            if (w->owner == doomed[i])
                doomed.push_back(w.get());
    // Cleared before the records are freed, or find() could return a dangling pointer from its
    // cache.
    registry().last_found = nullptr;
    std::erase_if(windows, [&](const std::unique_ptr<Window> &w) {
        return std::find(doomed.begin(), doomed.end(), w.get()) != doomed.end();
    });
}

KFWIN_API Rect window_rect(WindowHandle window) {
    Window *w = registry().find(window);
    return w != nullptr ? w->rect : Rect{};
}

KFWIN_API void move_window(WindowHandle window, int x, int y, int width, int height, bool) {
    // Stores edges computed from position and size; an unknown window is ignored.
    if (Window *w = registry().find(window))
        w->rect = {x, y, x + width, y + height};
}

KFWIN_API void set_control_text(WindowHandle dialog, int control_id, const char *text) {
    if (Window *w = registry().find(dialog))
        if (auto *control = headless::find_control(*w, control_id))
            control->text = text;
}

KFWIN_API int get_control_text(WindowHandle dialog, int control_id, char *buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    // Emptied before the lookup, so a missing dialog or control leaves an empty string in the
    // buffer.
    buffer[0] = '\0';
    Window *w = registry().find(dialog);
    auto *control = w != nullptr ? headless::find_control(*w, control_id) : nullptr;
    if (control == nullptr)
        return 0;
    // One byte is kept for the terminator: with size 5, a text of 7 bytes is cut to 4 and the
    // result is 4.
    size_t n = std::min(control->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, control->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

} // namespace kf::platform
