#include "stream/stream_layer.h"

#include <bit>
#include <cstddef>

namespace kf {

void stream_reserve_output(StreamState &s, size_t extra) {
    const size_t needed = std::max(s.out_pos + extra, static_cast<size_t>(FRAME_BUFFER_SIZE));
    if (s.out_buf.size() < needed)
        s.out_buf.resize(std::max(needed, 2 * s.out_buf.size()));
}

namespace {

// 0x80 in every byte of v that is zero, 0 in every other byte.
uint64_t zero_byte_flags(uint64_t v) {
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((v & LOW7) + LOW7) | v | LOW7);
}

} // namespace

// First FEND or FESC in [p, end), or end. Whole blocks are tested with a loop of fixed length
// and no early exit, which compilers turn into vector compares; in the block with a hit the
// byte is found eight bytes at a time (byte by byte on big-endian machines).
const uint8_t *stream_find_special(const uint8_t *p, const uint8_t *end) {
    constexpr ptrdiff_t BLOCK = 32;
    constexpr uint64_t ONES = 0x0101010101010101u;
    while (end - p >= BLOCK) {
        uint8_t hit = 0;
        for (ptrdiff_t i = 0; i < BLOCK; ++i)
            hit = static_cast<uint8_t>(hit | (p[i] == FEND) | (p[i] == FESC));
        if (hit != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                for (ptrdiff_t w = 0; w < BLOCK; w += 8) {
                    uint64_t word;
                    std::memcpy(&word, p + w, sizeof word);
                    const uint64_t flags = zero_byte_flags(word ^ (ONES * FEND)) |
                                           zero_byte_flags(word ^ (ONES * FESC));
                    if (flags != 0)
                        return p + w + std::countr_zero(flags) / 8;
                }
            }
            break;
        }
        p += BLOCK;
    }
    while (p < end && *p != FEND && *p != FESC)
        ++p;
    return p;
}

// Runs of ordinary bytes are copied whole; each special byte becomes its escape pair. Long
// runs go a block at a time: the block is copied before it is searched, which may write up to
// a block of bytes beyond the run, always inside the room reserved for the frame.
void emit_frame(StreamState &s, const uint8_t *frame, size_t length) {
    stream_reserve_output(s, 2 * length + 2);
    uint8_t *out = s.out_buf.data() + s.out_pos;
    *out++ = FEND;
    const uint8_t *const end = frame + length;
    while (frame != end) {
        constexpr ptrdiff_t BLOCK = 32;
        while (end - frame >= BLOCK) {
            std::memcpy(out, frame, BLOCK);
            const uint8_t *const special = stream_find_special(frame, frame + BLOCK);
            const ptrdiff_t run = special - frame;
            out += run;
            frame = special;
            if (run != BLOCK)
                break; // a special byte in the block, escaped below
        }
        const uint8_t *const special = stream_find_special(frame, end);
        const auto run = static_cast<size_t>(special - frame);
        if (run != 0)
            std::memcpy(out, frame, run);
        out += run;
        if (special == end)
            break;
        *out++ = FESC;
        *out++ = *special == FEND ? TFEND : TFESC;
        frame = special + 1;
    }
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
