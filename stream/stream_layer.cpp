#include "stream/stream_layer.h"

#include <cstddef>

namespace kf {

bool stream_grow_output(StreamState &s, size_t needed) {
    // Growing may fail when the host's process is out of memory; nothing may throw into the host.
    try {
        s.out_buf.resize(std::max(needed, 2 * s.out_buf.size()));
    } catch (...) {
        try {
            s.out_buf.resize(needed);
        } catch (...) {
            return false;
        }
    }
    return true;
}

void emit_frame(StreamState &s, const uint8_t *frame, size_t length, size_t readable) {
    if (!stream_reserve_output(s, 2 * length + 2 + BLOCK_SLACK))
        return; // no memory for this frame's output: it is dropped
    uint8_t *out = s.out_buf.data() + s.out_pos;
    *out++ = FEND;
    out += escape_copy(out, frame, length, std::max(readable, length));
    *out++ = FEND;
    s.out_pos = static_cast<size_t>(out - s.out_buf.data());
}

void stream_stop_idle_timer(StreamState &rx) {
    if (rx.idle_timer != NO_TIMER)
        platform::stop_thread_timer(rx.idle_timer);
}

void stream_close_idle_timer(StreamState &rx) {
    stream_stop_idle_timer(rx);
    rx.idle_timer = NO_TIMER;
}

void rx_idle_timeout(StreamState &rx) {
    stream_stop_idle_timer(rx);
    rx.idle_timer = NO_TIMER;
    rx.escape_pending = 0;
    rx.frame_len = 0;
}

} // namespace kf
