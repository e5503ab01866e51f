/*
 * Owns the host's main window for the object's lifetime and acts on the dialogs that modules open
 * under it, treating a null handle as nothing to act on.
 */
#include "host/main_window.h"

namespace kf::host {

MainWindow::MainWindow() : handle_(platform::create_host_window()) {}

MainWindow::~MainWindow() {
    if (handle_ != nullptr)
        platform::destroy_host_window(handle_);
}

platform::WindowHandle MainWindow::statistics_window() const {
    if (handle_ == nullptr)
        return nullptr;
    const auto owned = platform::owned_windows(handle_);
    return owned.empty() ? nullptr : owned.front();
}

bool click_button(platform::WindowHandle dialog, int control_id) {
    if (dialog == nullptr)
        return false;
    platform::send_command(dialog, static_cast<platform::WParam>(control_id));
    return true;
}

bool set_field_text(platform::WindowHandle dialog, int control_id, const std::string &text) {
    char probe[16];
    // The probe only tests that the field holds some text; its content is dropped. An empty field
    // is therefore refused like a null dialog.
    if (dialog == nullptr || platform::get_control_text(dialog, control_id, probe, 16) == 0)
        return false;
    platform::set_control_text(dialog, control_id, text.c_str());
    return true;
}

} // namespace kf::host
