#pragma once
// The headless layer's window records, shared by its source files.
#include "kfwin_host.h"
#include "resources/dialog_template.h"

#include <memory>
#include <string>
#include <vector>

namespace kf::platform {

struct Window {
    Window *owner = nullptr;
    bool is_dialog = false;
    Rect rect{};
    std::string title;
    uint32_t style = 0;
    DialogProc proc = nullptr;
    std::vector<headless::ControlInfo> controls;
};

} // namespace kf::platform

namespace kf::headless {

// The calling thread's windows: as on Windows, a window belongs to the thread that created it,
// so the registry is the thread's own and needs no lock.
struct WindowRegistry {
    std::vector<std::unique_ptr<platform::Window>> windows; // creation order
    // The window found last: modules ask for the same window for every frame. Cleared when
    // windows are destroyed.
    platform::Window *last_found = nullptr;
    platform::Window *find(platform::WindowHandle handle);
};

WindowRegistry &registry();

} // namespace kf::headless
