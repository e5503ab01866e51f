#pragma once
// What one module holds of its host: a copy of the host's context, the module's instance
// handle and the statistics window it opened beside the host's main window.
#include "frame/host_interface.h"

#include <cstring>

namespace kf {

struct HostBinding {
    HostContext host{};
    platform::InstanceHandle instance{};
    platform::WindowHandle stats_window{};
};

inline void copy_host_context(HostBinding &binding, const HostContext *context) {
    if (context != nullptr)
        std::memcpy(&binding.host, context, sizeof(HostContext));
}

} // namespace kf
