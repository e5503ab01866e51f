#pragma once
// The window text calls of the loaded plug-ins answered in the benchmark's own process, so that
// a timing shows the modules' own code: on Windows the USER32 imports of every loaded plug-in
// are pointed at a small text store; the headless layer answers in process already.
#include <string>

namespace kf::platform {

// False and an explanation when the calls cannot be redirected.
bool answer_text_calls_in_process(std::string &error);

} // namespace kf::platform
