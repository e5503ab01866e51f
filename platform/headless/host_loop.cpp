// Host loop of the headless layer: windows are registry records, the clock is the thread's own.
#include "host_loop.h"

#include "kfwin_host.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kf::platform {

WindowHandle create_host_window() {
    // A fixed rectangle stands in for the screen position, so placement relative to the host
    // window is repeatable.
    return headless::create_main_window({100, 50, 900, 650});
}

void destroy_host_window(WindowHandle window) {
    destroy_window(window);
}

// There is no message queue to pump; the passing of time is simulated by moving the clock.
void run_host_messages(uint32_t elapsed_ms) {
    headless::advance_clock(elapsed_ms);
}

WindowHandle find_owned_dialog(WindowHandle owner) {
    return headless::find_statistics_window(owner);
}

void click_button(WindowHandle dialog, int control_id) {
    headless::send_command(dialog, static_cast<WParam>(control_id));
}

const char *module_file_suffix() {
    return ".so";
}

unsigned processor_count() {
    // hardware_concurrency may return 0 when the count is unknown; callers get at least 1.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

void sleep_ms(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Calls body once for each index from 0 to count - 1, each on its own thread, and returns after
// all have finished. Each thread gets a copy of body, but whatever it captured by reference is
// shared. An exception leaving body ends the process.
void run_threads(unsigned count, const std::function<void(unsigned)> &body) {
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        threads.emplace_back(body, i);
    for (auto &t : threads)
        t.join();
}

} // namespace kf::platform
