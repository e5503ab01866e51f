#pragma once
// Temporary files and copies carry their owner's process id, so that those a process left when
// it died can be told from those of a process still running.
#include <string_view>

namespace kf::platform {

// The process id that `text` starts with, ended by '-' or '.' ("1234-0.tmp"); 0 when none.
inline unsigned long owner_id(std::string_view text) {
    unsigned long id = 0;
    size_t i = 0;
    for (; i < text.size() && i < 10 && text[i] >= '0' && text[i] <= '9'; ++i)
        id = id * 10 + static_cast<unsigned long>(text[i] - '0');
    return i > 0 && i < text.size() && (text[i] == '-' || text[i] == '.') ? id : 0;
}

// Module copies in the temporary directory: "kissfec-PID-...".
inline constexpr std::string_view MODULE_COPY_PREFIX = "kissfec-";

// The owner of a module copy's name, 0 for any other name.
inline unsigned long module_copy_owner(std::string_view name) {
    if (name.substr(0, MODULE_COPY_PREFIX.size()) != MODULE_COPY_PREFIX)
        return 0;
    return owner_id(name.substr(MODULE_COPY_PREFIX.size()));
}

} // namespace kf::platform
