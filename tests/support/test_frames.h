/*
 * Builds and takes apart check-summed, byte-stuffed frames without calling the modules under test.
 * Content goes through with_fcs, then kiss_frame for the stream; kiss_payloads undoes the framing
 * but leaves the check sequence in place and unchecked. The functions share no state.
 */
#pragma once
// Frames for tests: an independent bit-wise CRC-16/X-25 and KISS framing.
#include <cstdint>
#include <vector>

namespace kf::test {

inline uint16_t reference_crc_x25(const uint8_t *data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408)
                            : static_cast<uint16_t>(crc >> 1);
    }
    // The register works low bit first, hence the right shifts, and is inverted at the end.
    return static_cast<uint16_t>(~crc);
}

// Appends the check sequence, low byte first.
inline std::vector<uint8_t> with_fcs(std::vector<uint8_t> content) {
    const uint16_t fcs = reference_crc_x25(content.data(), content.size());
    content.push_back(static_cast<uint8_t>(fcs));
    content.push_back(static_cast<uint8_t>(fcs >> 8));
    return content;
}

// FEND, the escaped payload, FEND.
inline std::vector<uint8_t> kiss_frame(const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> out{0xC0};
    for (uint8_t b : payload) {
        if (b == 0xC0)
            out.insert(out.end(), {0xDB, 0xDC});
        else if (b == 0xDB)
            out.insert(out.end(), {0xDB, 0xDD});
        else
            out.push_back(b);
    }
    out.push_back(0xC0);
    return out;
}

// The payloads of the frames in an escaped stream.
inline std::vector<std::vector<uint8_t>> kiss_payloads(const std::vector<uint8_t> &stream) {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> current;
    bool escape = false, open = false;
    for (uint8_t b : stream) {
        if (escape) {
            escape = false;
            // After 0xDB, 0xDC stands for 0xC0 and any other byte is read as 0xDB.
            current.push_back(b == 0xDC ? 0xC0 : 0xDB);
        } else if (b == 0xC0) {
            // Bytes before the first delimiter, empty frames and an unterminated tail are left
            // out.
            if (open && !current.empty())
                frames.push_back(current);
            current.clear();
            open = true;
        } else if (b == 0xDB) {
            escape = true;
        } else {
            current.push_back(b);
        }
    }
    return frames;
}

} // namespace kf::test
