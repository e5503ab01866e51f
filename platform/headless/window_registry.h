#pragma once
// The headless layer's window records, shared by its source files.
#include "kfwin_host.h"
#include "resources/dialog_template.h"

#include <memory>
#include <mutex>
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

struct WindowRegistry {
    std::mutex mutex;
    std::vector<std::unique_ptr<platform::Window>> windows; // creation order
    platform::Window *find(platform::WindowHandle handle);  // caller holds the mutex
};

// The calling thread's windows: as on Windows, a window belongs to the thread that created it.
WindowRegistry &registry();

} // namespace kf::headless
