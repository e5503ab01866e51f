// Worker threads of the headless build: the standard library's.
#include "threads.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kf::platform {

unsigned processor_count() {
    // The library returns 0 when it cannot tell; 1 keeps the result usable as a thread count.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

bool windows_on_several_threads() {
    return true;
}

void sleep_ms(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void run_threads(unsigned count, const std::function<void(unsigned)> &body) {
    std::vector<std::thread> threads;
    threads.reserve(count);
    // Each thread gets its own copy of body, but what that captures by reference is shared. An
    // exception leaving body ends the process.
    for (unsigned i = 0; i < count; ++i)
        threads.emplace_back(body, i);
    for (auto &t : threads)
        t.join();
}

} // namespace kf::platform
