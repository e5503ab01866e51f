/*
 * Stores frames back to back and records only where each ends, so a frame starts at the end before
 * it; unescaping writes straight into that buffer.
 */
#include "lab/channel/frame_list.h"

#include "host/kiss_codec.h"

#include <cstring>

namespace kf::lab {

void FrameList::add(std::span<const uint8_t> frame) {
    // `frame` must not lie in this list, as begin_frame may move the buffer.
    std::memcpy(begin_frame(frame.size()), frame.data(), frame.size());
    end_frame(frame.size());
}

uint8_t *FrameList::begin_frame(size_t most) {
    const size_t start = ends_.empty() ? 0 : ends_.back();
    if (bytes_.size() < start + most)
        bytes_.resize(start + most);
    return bytes_.data() + start;
}

void FrameList::end_frame(size_t length) {
    // Ends are cumulative: after an end of 10, a length of 5 stores 15.
    ends_.push_back((ends_.empty() ? 0 : ends_.back()) + length);
}

void kiss_escape_all(const FrameList &frames, std::vector<uint8_t> &stream) {
    for (size_t i = 0; i < frames.size(); ++i)
        host::kiss_append(frames[i].data(), frames[i].size(), stream);
}

void kiss_unescape_all(std::span<const uint8_t> stream, FrameList &frames) {
    // Every frame is at most as long as the whole stream.
    uint8_t *out = frames.begin_frame(stream.size());
    size_t held = 0;
    host::KissUnescaper unescaper;
    unescaper.rule = host::EscapedFend::Discarded;
    unescaper.feed(
        stream.data(), stream.size(),
        [&](const uint8_t *bytes, size_t count) {
            std::memcpy(out + held, bytes, count);
            held += count;
        },
        [&] {
            // FENDs in a row close nothing, so no empty frame is added.
            if (held == 0)
                return;
            frames.end_frame(held);
            // Fetched again because making room may have moved the buffer.
            out = frames.begin_frame(stream.size());
            held = 0;
        });
}

} // namespace kf::lab
