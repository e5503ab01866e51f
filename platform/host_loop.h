#pragma once
// Host-side operations of a tool that loads plug-ins: its main window, the message loop that
// runs the plug-ins' thread timers, the statistics window lookup and worker threads.
#include "platform.h"

#include <cstdint>
#include <functional>

namespace kf::platform {

// A plain top-level window owned by the calling thread, standing for the host's main window.
WindowHandle create_host_window();
void destroy_host_window(WindowHandle window);
// Dispatches the calling thread's pending messages and due timers; `elapsed_ms` is the time
// that passes meanwhile where the platform's clock is simulated.
void run_host_messages(uint32_t elapsed_ms);
// The first dialog owned by `owner`, or null.
WindowHandle find_owned_dialog(WindowHandle owner);
// Clicks a push button of a dialog, as the user would.
void click_button(WindowHandle dialog, int control_id);
// File name ending of a plug-in module on this platform (".so", ".dll").
const char *module_file_suffix();

unsigned processor_count();
void sleep_ms(uint32_t ms);
// Runs body(0) .. body(count - 1), each on a thread of its own, and waits for all of them.
void run_threads(unsigned count, const std::function<void(unsigned)> &body);

} // namespace kf::platform
