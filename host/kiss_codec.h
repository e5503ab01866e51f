#pragma once
// KISS framing on the host side, on the stream layer's escaping: frames written between FEND
// bytes with their special bytes escaped, and frames taken back out of a stream that comes in
// pieces.
#include "stream/kiss_escaping.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kf::host {

// Room that kiss_escape needs for a frame of `length` bytes.
constexpr size_t kiss_escaped_room(size_t length) {
    return 2 * length + 2 + BLOCK_SLACK;
}

// Bytes a frame takes in a stream whose frames share their FENDs: the escaped frame and one FEND.
inline size_t kiss_line_bytes(std::span<const uint8_t> frame) {
    size_t n = 1;
    for (uint8_t b : frame)
        n += b == FEND || b == FESC ? 2 : 1;
    return n;
}

// Writes FEND, the escaped frame and FEND to `out` (room for kiss_escaped_room(length) bytes);
// returns the count written.
size_t kiss_escape(const uint8_t *frame, size_t length, uint8_t *out);
// The same, appended to `out`.
void kiss_append(const uint8_t *frame, size_t length, std::vector<uint8_t> &out);

// What a FEND right after a FESC does: end the frame (KISS software and TNCs), or stand for
// nothing, leaving the frame open (the modules' stream layer).
enum class EscapedFend { EndsFrame, Discarded };

// Unescapes a stream given piece by piece: `hold(bytes, count)` for the frame bytes in order,
// `close()` at every FEND that ends a frame. A FESC followed by anything but TFEND or TFESC
// loses that byte (and counts in `bad_escapes`), a FEND after a FESC as `rule` says.
struct KissUnescaper {
    EscapedFend rule = EscapedFend::EndsFrame;
    bool escape = false;
    uint64_t bad_escapes = 0;

    template <typename Hold, typename Close>
    void feed(const uint8_t *p, size_t length, Hold &&hold, Close &&close) {
        const uint8_t *const end = p + length;
        while (p < end) {
            if (escape) {
                escape = false;
                const uint8_t b = *p;
                if (b == TFEND || b == TFESC) {
                    const uint8_t value = b == TFEND ? FEND : FESC;
                    hold(&value, size_t{1});
                    ++p;
                    continue;
                }
                if (b != FEND || rule == EscapedFend::Discarded) {
                    ++bad_escapes;
                    ++p;
                    continue;
                }
            }
            const uint8_t *const special = find_special(p, end);
            if (special != p)
                hold(p, static_cast<size_t>(special - p));
            p = special;
            if (p == end)
                break;
            if (*p++ == FESC)
                escape = true;
            else
                close();
        }
    }
};

// Splits a KISS stream into frames. Empty frames (FEND FEND) are skipped; a frame longer than
// `max_frame` is dropped whole and counted.
class KissReader {
public:
    explicit KissReader(size_t max_frame = 65536, EscapedFend rule = EscapedFend::EndsFrame)
        : max_frame_(max_frame) {
        unescaper_.rule = rule;
    }
    // Feeds bytes; calls `on_frame(bytes, count)` for each frame they close.
    template <typename OnFrame> void feed(const uint8_t *data, size_t length, OnFrame &&on_frame) {
        unescaper_.feed(
            data, length,
            [this](const uint8_t *bytes, size_t count) {
                if (too_long_)
                    return;
                if (count > max_frame_ - frame_.size()) {
                    ++overlong_;
                    too_long_ = true;
                    frame_.clear();
                    return;
                }
                frame_.insert(frame_.end(), bytes, bytes + count);
            },
            [this, &on_frame] {
                if (!too_long_ && !frame_.empty())
                    on_frame(frame_.data(), frame_.size());
                frame_.clear();
                too_long_ = false;
            });
    }
    // Feeds bytes; appends each frame they close to `frames`.
    void feed(const uint8_t *data, size_t length, std::vector<std::vector<uint8_t>> &frames) {
        feed(data, length, [&frames](const uint8_t *bytes, size_t count) {
            frames.emplace_back(bytes, bytes + count);
        });
    }
    // Bytes after the last FEND, which no FEND closed.
    size_t pending() const { return frame_.size(); }
    uint64_t overlong() const { return overlong_; }
    uint64_t bad_escapes() const { return unescaper_.bad_escapes; }

private:
    size_t max_frame_;
    KissUnescaper unescaper_;
    std::vector<uint8_t> frame_;
    bool too_long_ = false;
    uint64_t overlong_ = 0;
};

// The frames of a module's output as its stream layer reads a stream: how many non-empty frames
// it closes, and the first of them unescaped into `first` (room for `length` bytes) with its
// length.
struct KissScan {
    int frames = 0;
    size_t first_length = 0;
};
KissScan kiss_unescape_first(const uint8_t *stream, size_t length, uint8_t *first);

} // namespace kf::host
