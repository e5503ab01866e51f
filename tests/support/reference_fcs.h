#pragma once
// The frame check sequence computed bit by bit from its definition (CRC-16/X-25, stored low
// byte first), independent of the plug-ins' byte-wise form.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kf::test {

inline uint16_t crc_x25(const uint8_t *data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408)
                            : static_cast<uint16_t>(crc >> 1);
    }
    return static_cast<uint16_t>(~crc);
}

inline uint16_t crc_x25(const std::vector<uint8_t> &data) {
    return crc_x25(data.data(), data.size());
}

// The content followed by its check sequence.
inline std::vector<uint8_t> with_fcs(std::vector<uint8_t> content) {
    const uint16_t fcs = crc_x25(content);
    content.push_back(static_cast<uint8_t>(fcs));
    content.push_back(static_cast<uint8_t>(fcs >> 8));
    return content;
}

// The frame's last two bytes are the check sequence of the bytes before them.
inline bool frame_intact(const uint8_t *frame, size_t length) {
    if (length < 2)
        return false;
    const uint16_t fcs = crc_x25(frame, length - 2);
    return frame[length - 2] == (fcs & 0xFF) && frame[length - 1] == (fcs >> 8);
}

} // namespace kf::test
