/*
 * Wraps a frame in FEND delimiters for a KISS stream, and scans such a stream back, counting its
 * frames but keeping only the first one's bytes.
 */
#include "host/kiss_codec.h"

namespace kf::host {

size_t kiss_escape(const uint8_t *frame, size_t length, uint8_t *out) {
    out[0] = FEND;
    const size_t escaped = escape_copy(out + 1, frame, length, length);
    out[1 + escaped] = FEND;
    return escaped + 2;
}

void kiss_append(const uint8_t *frame, size_t length, std::vector<uint8_t> &out) {
    const size_t start = out.size();
    // Room for the escaped form must exist before kiss_escape writes through the raw pointer; the
    // second resize trims to the length written.
    out.resize(start + kiss_escaped_room(length));
    out.resize(start + kiss_escape(frame, length, out.data() + start));
}

KissScan kiss_unescape_first(const uint8_t *stream, size_t length, uint8_t *first) {
    KissScan scan;
    size_t held = 0;
    KissUnescaper unescaper;
    unescaper.rule = EscapedFend::Discarded;
    unescaper.feed(
        stream, length,
        [&](const uint8_t *bytes, size_t count) {
            if (scan.frames == 0)
                std::memcpy(first + held, bytes, count);
            held += count;
        },
        [&] {
            // An end with no bytes held, as between back-to-back FENDs, is not counted, so first
            // still awaits a frame.
            if (held != 0) {
                if (scan.frames == 0)
                    scan.first_length = held;
                ++scan.frames;
            }
            held = 0;
        });
    return scan;
}

} // namespace kf::host
