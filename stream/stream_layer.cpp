/*
 * Appends escaped frames to the call's output, and discards the held partial frame when the idle
 * timer expires.
 */
#include "stream/stream_layer.h"

#include <cstddef>

namespace kf {

void emit_frame(StreamState &s, const uint8_t *frame, size_t length, size_t readable) {
    OutputBuffer &buf = s.out_buf;
    // Worst case, every byte doubles: a 100-byte frame reserves 200 + 2 + 64 = 266.
    if (!output_reserve(buf, 2 * length + 2 + BLOCK_SLACK))
        return; // no memory for this frame's output: it is dropped
    // Fetched after the reservation, which may move the buffer.
    uint8_t *const start = output_data(buf);
    uint8_t *out = start + buf.pos;
    *out++ = FEND;
    out += escape_copy(out, frame, length, std::max(readable, length));
    *out++ = FEND;
    buf.pos = static_cast<size_t>(out - start);
}

void stream_stop_idle_timer(StreamState &rx) {
    if (rx.idle_timer != NO_TIMER)
        platform::stop_thread_timer(rx.idle_timer);
}

void stream_open_idle_timer(StreamState &rx) {
    rx.idle_timer_open = true;
}

void stream_close_idle_timer(StreamState &rx) {
    stream_stop_idle_timer(rx);
    rx.idle_timer = NO_TIMER;
    rx.idle_timer_open = false;
}

void rx_idle_timeout(StreamState &rx) {
    stream_stop_idle_timer(rx);
    rx.idle_timer = NO_TIMER;
    // Left set, it would make the next frame's first byte the second half of an escape.
    rx.escape_pending = 0;
    rx.frame_len = 0;
}

} // namespace kf
