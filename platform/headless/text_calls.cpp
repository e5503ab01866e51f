#include "text_calls.h"

namespace kf::platform {

bool answer_text_calls_in_process(std::string &) {
    return true; // the headless window layer is a library in this process
}

} // namespace kf::platform
