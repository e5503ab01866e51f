#pragma once
// The plug-in descriptor and the hook signatures.
#include "platform/platform.h"

#include <cstdint>

namespace kf {

// Stream hook: consumes length bytes of data, replaces *length by the output's byte count and
// returns the plug-in's output buffer for that direction.
using StreamHook = uint8_t *(KF_CDECL *)(const uint8_t *data, int32_t *length);
// Frame hook: one whole received frame; returns 1 or 0.
using FrameHook = int32_t(KF_CDECL *)(const uint8_t *frame, int32_t length);

// Seven pointer-sized slots (28 bytes on 32-bit Windows).
struct PluginDescriptor {
    const char *name;
    StreamHook rx_stream_hook;
    StreamHook tx_stream_hook;
    void *slot3;
    void *slot4;
    FrameHook rx_frame_hook;
    void *slot6;
};
static_assert(sizeof(PluginDescriptor) == 7 * sizeof(void *));

} // namespace kf
