#pragma once
// Worker threads of the host tools.
#include <cstdint>
#include <functional>

namespace kf::platform {

unsigned processor_count();
void sleep_ms(uint32_t ms);
// Runs body(0) .. body(count - 1), each on a thread of its own, and waits for all of them.
void run_threads(unsigned count, const std::function<void(unsigned)> &body);

} // namespace kf::platform
