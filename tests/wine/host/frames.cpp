/*
 * Builds and takes apart the framed stream for the tests: with_fcs appends the checksum to a
 * payload, kiss escapes a frame and ends it with FEND, and unkiss splits a stream at the FENDs and
 * undoes the escaping.
 */
#include "host/frames.h"

namespace kfw {

uint16_t crc16_x25(const Bytes &bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        // Bits go in lowest first, hence the right shift and 0x8408, which is 0x1021 with its bits
        // reversed.
        for (int k = 0; k < 8; ++k)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1);
    }
    return static_cast<uint16_t>(~crc);
}

Bytes with_fcs(Bytes bytes) {
    const uint16_t crc = crc16_x25(bytes);
    bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    return bytes;
}

Bytes kiss(const Bytes &frame) {
    Bytes out;
    for (uint8_t b : frame) {
        if (b == 0xC0) {
            out.push_back(0xDB);
            out.push_back(0xDC);
        } else if (b == 0xDB) {
            out.push_back(0xDB);
            out.push_back(0xDD);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0xC0);
    return out;
}

std::vector<Bytes> unkiss(const Bytes &stream) {
    std::vector<Bytes> frames;
    Bytes current;
    bool escape = false;
    for (uint8_t b : stream) {
        if (b == 0xC0) {
            // FENDs in a row give no empty frame. Bytes after the last FEND are left out as an
            // unfinished frame.
            if (!current.empty())
                frames.push_back(current);
            current.clear();
            escape = false;
        } else if (escape) {
            current.push_back(b == 0xDC ? 0xC0 : b == 0xDD ? 0xDB : b);
            escape = false;
        } else if (b == 0xDB) {
            escape = true;
        } else {
            current.push_back(b);
        }
    }
    return frames;
}

} // namespace kfw
