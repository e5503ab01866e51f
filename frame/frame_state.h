#pragma once
// The frame's static state of one module: the host's context, the instance handle and the
// statistics window.
#include "frame/host_interface.h"

#include <cstring>

namespace kf {

struct FrameState {
    HostContext host{};
    platform::InstanceHandle instance{};
    platform::WindowHandle stats_window{};
};

inline void frame_copy_context(FrameState &frame, const HostContext *context) {
    if (context != nullptr)
        std::memcpy(&frame.host, context, sizeof(HostContext));
}

} // namespace kf
