#include "lab/channel/frame_list.h"

#include "lab/channel/frames.h"

#include <cstring>

namespace kf::lab {

void FrameList::add(std::span<const uint8_t> frame) {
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
    ends_.push_back((ends_.empty() ? 0 : ends_.back()) + length);
}

void kiss_escape_all(const FrameList &frames, std::vector<uint8_t> &stream) {
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto frame = frames[i];
        const size_t start = stream.size();
        stream.resize(start + 2 * frame.size() + 2);
        stream.resize(start + kiss_escape(frame.data(), frame.size(), stream.data() + start));
    }
}

void kiss_unescape_all(std::span<const uint8_t> stream, FrameList &frames) {
    const uint8_t *p = stream.data();
    const uint8_t *const end = p + stream.size();
    // Every frame is at most as long as the rest of the stream.
    uint8_t *out = frames.begin_frame(stream.size());
    size_t held = 0;
    while (p < end) {
        // Ordinary bytes up to the next FEND or FESC, in one copy.
        const auto *fend = static_cast<const uint8_t *>(std::memchr(p, FEND, end - p));
        const uint8_t *const stop = fend != nullptr ? fend : end;
        const auto *fesc = static_cast<const uint8_t *>(std::memchr(p, FESC, stop - p));
        const uint8_t *const special = fesc != nullptr ? fesc : stop;
        std::memcpy(out + held, p, static_cast<size_t>(special - p));
        held += static_cast<size_t>(special - p);
        p = special;
        if (p == end)
            break;
        if (*p++ == FESC) {
            if (p == end)
                break;
            const uint8_t b = *p++;
            if (b == TFEND || b == TFESC)
                out[held++] = b == TFEND ? FEND : FESC;
        } else if (held != 0) {
            frames.end_frame(held);
            out = frames.begin_frame(static_cast<size_t>(end - p));
            held = 0;
        }
    }
}

} // namespace kf::lab
