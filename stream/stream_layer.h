#pragma once
// Frame reassembly from the escaped stream, the payload transform seam and re-escaping.
#include "stream/kiss_escaping.h"
#include "stream/stream_state.h"

#include <algorithm>
#include <cstring>

namespace kf {

enum class Direction { Transmit, Receive };

static_assert(OUTPUT_FIXED_SIZE == static_cast<size_t>(FRAME_BUFFER_SIZE) + BLOCK_SLACK);

// Idle timer expiry on the receive side: the partial frame is discarded.
void rx_idle_timeout(StreamState &rx);
void stream_stop_idle_timer(StreamState &rx);
// At init: from now on a receive call that leaves part of a frame held arms the idle timer.
void stream_open_idle_timer(StreamState &rx);
// At close: stops a pending idle timer and marks it absent; later receive calls arm none.
void stream_close_idle_timer(StreamState &rx);

// Appends one escaped frame, between two FEND bytes, at the current output position. The first
// `readable` bytes at frame may be read (the frame's length when less).
void emit_frame(StreamState &s, const uint8_t *frame, size_t length, size_t readable);

// A payload transform: frame in frame_bytes from position 0 with its length; result in place.
// Once the output could not grow in this call, the call's later frames are dropped untouched.
template <class Transform>
void stream_complete_frame(StreamState &s, Direction dir, int32_t rx_min_frame,
                           Transform &transform) {
    if (s.out_buf.exhausted) {
        s.frame_len = 0;
        return;
    }
    // Transmit sends every frame but the empty one; receive drops those below rx_min_frame.
    const bool sent = dir == Direction::Transmit ? s.frame_len != 0 : s.frame_len >= rx_min_frame;
    if (sent) {
        const uint16_t out_len =
            transform(s.frame_bytes.data(), static_cast<uint16_t>(s.frame_len));
        emit_frame(s, s.frame_bytes.data(), out_len, s.frame_bytes.size());
    }
    s.frame_len = 0;
}

// Runs the byte step over a chunk. Ordinary bytes and complete escapes are copied in blocks,
// and ordinary bytes near the chunk's end or the frame limit in runs up to the next special
// byte, which gives the same result as taking them one at a time. The framing state is kept in
// locals while bytes are stored, so the stores cannot make the compiler reload it.
template <class Transform>
void stream_consume(StreamState &s, Direction dir, int32_t rx_min_frame, const uint8_t *data,
                    size_t length, Transform &transform) {
    uint8_t *const frame = s.frame_bytes.data();
    int32_t frame_len = s.frame_len;
    int32_t escape_pending = s.escape_pending;
    // Limit rule for a byte appended through an escape.
    auto apply_limit = [&] {
        if (frame_len > FRAME_LIMIT)
            frame_len = dir == Direction::Transmit ? 0 : FRAME_LIMIT;
    };
    size_t i = 0;
    while (i < length) {
        if (escape_pending == 0) {
            // Whole blocks first, with the escapes inside them, while they fit.
            const CopyCounts blocks = unescape_copy_blocks(
                frame + frame_len, static_cast<size_t>(FRAME_LIMIT - frame_len), data + i,
                length - i);
            frame_len += static_cast<int32_t>(blocks.written);
            i += blocks.read;
            if (i == length)
                break;
            if (data[i] == FEND) {
                // Every frame end outside an escape comes here, after the blocks before it.
                ++i;
                s.frame_len = frame_len;
                stream_complete_frame(s, dir, rx_min_frame, transform);
                frame_len = s.frame_len;
                continue;
            }
        }
        const uint8_t b = data[i];
        if (escape_pending != 0) {
            escape_pending = 0;
            ++i;
            if (b == TFEND || b == TFESC) {
                frame[frame_len++] = b == TFEND ? FEND : FESC;
                apply_limit();
            }
        } else if (b == FESC) {
            if (i + 1 < length && (data[i + 1] == TFEND || data[i + 1] == TFESC)) {
                // An escape whose second byte is in this chunk: both bytes in one step.
                frame[frame_len++] = data[i + 1] == TFEND ? FEND : FESC;
                i += 2;
                apply_limit();
            } else {
                ++i;
                escape_pending = 1;
            }
        } else {
            // A run of ordinary bytes, copied up to the next special byte or the frame limit.
            const size_t room = static_cast<size_t>(FRAME_LIMIT - frame_len);
            const size_t copied =
                copy_until_special(frame + frame_len, data + i, std::min(length - i, room));
            frame_len += static_cast<int32_t>(copied);
            i += copied;
            if (copied == room && i < length && data[i] != FEND && data[i] != FESC) {
                if (dir == Direction::Receive) {
                    // Bytes beyond the limit are discarded up to the frame's end.
                    i = static_cast<size_t>(find_special(data + i, data + length) - data);
                } else {
                    // The byte that passes the limit drops the frame held so far; holding
                    // starts afresh with the byte after it.
                    ++i;
                    frame_len = 0;
                }
            }
        }
    }
    s.frame_len = frame_len;
    s.escape_pending = escape_pending;
}

inline size_t stream_chunk_length(const int32_t *length) {
    return length != nullptr && *length > 0 ? static_cast<size_t>(*length) : 0;
}

// Transmit call: the output of every frame completed by this chunk.
template <class Transform>
uint8_t *tx_stream_call(StreamState &tx, const uint8_t *data, int32_t *length,
                        Transform &&tx_transform) {
    output_begin_call(tx.out_buf);
    stream_consume(tx, Direction::Transmit, 0, data, stream_chunk_length(length), tx_transform);
    output_end_call(tx.out_buf);
    if (length != nullptr)
        *length = static_cast<int32_t>(tx.out_buf.pos);
    return output_data(tx.out_buf);
}

// Receive call: stops a pending idle timer, consumes the chunk and arms a new timer while a
// partial frame is held and the module is initialised.
template <class Transform>
uint8_t *rx_stream_call(StreamState &rx, const uint8_t *data, int32_t *length, int32_t rx_min_frame,
                        platform::TimerProc idle_proc, Transform &&rx_transform) {
    stream_stop_idle_timer(rx);
    output_begin_call(rx.out_buf);
    stream_consume(rx, Direction::Receive, rx_min_frame, data, stream_chunk_length(length),
                   rx_transform);
    output_end_call(rx.out_buf);
    if (rx.frame_len != 0 && rx.idle_timer_open)
        rx.idle_timer = platform::start_thread_timer(RX_IDLE_TIMEOUT_MS, idle_proc);
    else
        rx.idle_timer = NO_TIMER;
    if (length != nullptr)
        *length = static_cast<int32_t>(rx.out_buf.pos);
    return output_data(rx.out_buf);
}

} // namespace kf
