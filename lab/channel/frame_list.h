#pragma once
// Frames one after another in one buffer, and the KISS streams of many frames at once: what
// the lab hands a module's stream hook in one call and reads back from it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kf::lab {

class FrameList {
public:
    void clear() {
        bytes_.clear();
        ends_.clear();
    }
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::span<uint8_t> operator[](size_t i) {
        const size_t start = i == 0 ? 0 : ends_[i - 1];
        return {bytes_.data() + start, ends_[i] - start};
    }
    std::span<const uint8_t> operator[](size_t i) const {
        const size_t start = i == 0 ? 0 : ends_[i - 1];
        return {bytes_.data() + start, ends_[i] - start};
    }
    void add(std::span<const uint8_t> frame);
    // Keeps the first `count` frames.
    void truncate(size_t count) {
        if (count < ends_.size())
            ends_.resize(count);
    }
    // Room for a frame of up to `most` bytes at the end, valid until the next change of the
    // list; end_frame(n) keeps the first n of them as the next frame.
    uint8_t *begin_frame(size_t most);
    void end_frame(size_t length);

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> ends_;
};

// Appends FEND, the escaped frame and FEND for each frame.
void kiss_escape_all(const FrameList &frames, std::vector<uint8_t> &stream);
// Appends each non-empty frame that a FEND closes in the stream, unescaped as the modules' stream
// layer reads it (host::EscapedFend::Discarded): a FESC takes the byte after it, which stands for
// FEND or FESC when it is TFEND or TFESC and is lost otherwise; the bytes after the last FEND are
// no frame.
void kiss_unescape_all(std::span<const uint8_t> stream, FrameList &frames);

} // namespace kf::lab
