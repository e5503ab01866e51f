#include "lab/channel/kiss_port.h"

#include "lab/channel/frames.h"

namespace kf::lab {

void KissReader::feed(const uint8_t *data, size_t length,
                      std::vector<std::vector<uint8_t>> &frames) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        if (b == FEND) {
            if (!too_long_ && !frame_.empty())
                frames.push_back(frame_);
            frame_.clear();
            escape_ = false;
            too_long_ = false;
            continue;
        }
        uint8_t value = b;
        if (escape_) {
            escape_ = false;
            if (b != TFEND && b != TFESC) {
                ++bad_escapes_;
                continue;
            }
            value = b == TFEND ? FEND : FESC;
        } else if (b == FESC) {
            escape_ = true;
            continue;
        }
        if (too_long_)
            continue;
        if (frame_.size() == max_frame_) {
            ++overlong_;
            too_long_ = true;
            frame_.clear();
            continue;
        }
        frame_.push_back(value);
    }
}

void kiss_append(const uint8_t *frame, size_t length, std::vector<uint8_t> &out) {
    const size_t start = out.size();
    out.resize(start + 2 * length + 2);
    out.resize(start + kiss_escape(frame, length, out.data() + start));
}

std::optional<std::vector<uint8_t>> module_frame_from_kiss(const std::vector<uint8_t> &frame,
                                                           int port) {
    if (frame.size() < 2 || frame[0] != static_cast<uint8_t>(port << 4))
        return std::nullopt;
    std::vector<uint8_t> out(frame.begin() + 1, frame.end());
    const uint16_t fcs = crc16_x25(out.data(), out.size());
    out.push_back(static_cast<uint8_t>(fcs & 0xFF));
    out.push_back(static_cast<uint8_t>(fcs >> 8));
    return out;
}

std::optional<std::vector<uint8_t>> kiss_frame_from_module(const std::vector<uint8_t> &frame,
                                                           int port) {
    if (frame.size() < 2)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(frame.size() - 1);
    out.push_back(static_cast<uint8_t>(port << 4));
    out.insert(out.end(), frame.begin(), frame.end() - 2);
    return out;
}

} // namespace kf::lab
