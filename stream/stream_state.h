#pragma once
// Per-direction framing state of the KISS/SLIP stream layer.
#include "platform/platform.h"
#include "stream/output_buffer.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kf {

inline constexpr uint8_t FEND = 0xC0;
inline constexpr uint8_t FESC = 0xDB;
inline constexpr uint8_t TFEND = 0xDC;
inline constexpr uint8_t TFESC = 0xDD;

inline constexpr int32_t FRAME_BUFFER_SIZE = 8192;
inline constexpr int32_t FRAME_LIMIT = FRAME_BUFFER_SIZE - 16;
inline constexpr uint32_t RX_IDLE_TIMEOUT_MS = 1000;

// A held frame is at most FRAME_LIMIT bytes, but the payload transforms work on it in place and
// write more: triple repetition three copies of it (triprep/triple_codec.h), the Reed-Solomon
// transforms the coded frame, up to 15/11 of it, and at the even depths up to 256 bytes past
// that (fec/fec_paths.h). Each user checks its need against this room; the largest is triple
// repetition's.
inline constexpr size_t FRAME_WORK_SIZE = 3 * static_cast<size_t>(FRAME_BUFFER_SIZE);

// The platform returns 0 for a timer it could not start; a state of zeros holds no timer.
inline constexpr platform::TimerId NO_TIMER = 0;

struct StreamState {
    int32_t escape_pending = 0;
    int32_t frame_len = 0;
    // Aligned, so that escaping a frame reads it in whole cache lines.
    alignas(64) std::array<uint8_t, FRAME_WORK_SIZE> frame_bytes{};
    // Escaped output of the current call, valid until the next call. It grows when one call
    // completes more frames than fit, so no completed frame is ever cut.
    OutputBuffer out_buf;
    // Receive direction only: the pending idle timer, and whether a receive call may arm one
    // (from PluginInit to PluginClose, which stops it).
    platform::TimerId idle_timer = NO_TIMER;
    bool idle_timer_open = false;
};

// Escaping reads frame_bytes while it writes the output: were the two a whole number of pages
// apart, the loads would wait on the stores to the same page offsets.
static_assert((offsetof(StreamState, out_buf) + offsetof(OutputBuffer, fixed) -
               offsetof(StreamState, frame_bytes)) %
                  4096 !=
              0);

} // namespace kf
