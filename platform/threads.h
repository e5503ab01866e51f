#pragma once
// Worker threads of the host tools.
#include <cstdint>
#include <functional>

namespace kf::platform {

unsigned processor_count();
// Whether threads may each own windows and use them at the same time. False under Wine, whose
// window code then crashes or hangs now and then (page faults in its heap and string code, a
// lock of its text shaping held for ever), whoever the windows belong to.
bool windows_on_several_threads();
void sleep_ms(uint32_t ms);
// Runs body(0) .. body(count - 1), each on a thread of its own, and waits for all of them.
void run_threads(unsigned count, const std::function<void(unsigned)> &body);

} // namespace kf::platform
