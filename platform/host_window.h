#pragma once
// Host side of the window layer: the host's main window, the message loop that runs the
// plug-ins' thread timers, the windows a module opens beside it and commands sent to them.
#include "platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kf::platform {

// A plain top-level window owned by the calling thread, standing for the host's main window.
WindowHandle create_host_window();
void destroy_host_window(WindowHandle window);
// Dispatches the calling thread's pending messages and due timers; `elapsed_ms` is the time
// that passes meanwhile where the platform's clock is simulated.
void run_host_messages(uint32_t elapsed_ms);
// The calling thread's live windows owned by `owner`, in the platform's order.
std::vector<WindowHandle> owned_windows(WindowHandle owner);
bool is_window(WindowHandle window);
std::string window_title(WindowHandle window);
uint32_t window_style(WindowHandle window);
// A command message to a dialog as its control `LOWORD(wparam)` sends it; the procedure's result.
DialogResult send_command(WindowHandle dialog, WParam wparam);

} // namespace kf::platform
