#pragma once
// The host's main window, the windows a module opens beside it, and what a user does to them.
#include "platform/host_window.h"
#include "platform/platform.h"

#include <string>

namespace kf::host {

class MainWindow {
public:
    // handle() is null when the platform cannot create a window.
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    platform::WindowHandle handle() const { return handle_; }
    // The first window a module opened owned by this one (its statistics window), or null.
    platform::WindowHandle statistics_window() const;

private:
    platform::WindowHandle handle_;
};

// Clicks a push button of a dialog as the user would; false when there is no dialog.
bool click_button(platform::WindowHandle dialog, int control_id);
// Puts a text into a dialog's edit field; false when there is no dialog or the field shows no
// text.
bool set_field_text(platform::WindowHandle dialog, int control_id, const std::string &text);

} // namespace kf::host
