#pragma once
// KISS framing written from its definition: FEND ends a frame, FEND and FESC inside one are
// sent as FESC TFEND and FESC TFESC.
#include <cstdint>
#include <vector>

namespace kf::test {

inline constexpr uint8_t FEND = 0xC0, FESC = 0xDB, TFEND = 0xDC, TFESC = 0xDD;

// Appends the frame's bytes escaped, without FENDs.
inline void escape_bytes(std::vector<uint8_t> &out, const std::vector<uint8_t> &frame) {
    for (uint8_t b : frame) {
        if (b == FEND) {
            out.push_back(FESC);
            out.push_back(TFEND);
        } else if (b == FESC) {
            out.push_back(FESC);
            out.push_back(TFESC);
        } else {
            out.push_back(b);
        }
    }
}

// Appends FEND, the escaped frame, FEND.
inline void escape_into(std::vector<uint8_t> &out, const std::vector<uint8_t> &frame) {
    out.push_back(FEND);
    escape_bytes(out, frame);
    out.push_back(FEND);
}

inline std::vector<uint8_t> kiss_frame(const std::vector<uint8_t> &frame) {
    std::vector<uint8_t> out;
    escape_into(out, frame);
    return out;
}

// The non-empty frames a stream closes, unescaped. FESC takes the next byte, whatever it is:
// TFEND and TFESC stand for FEND and FESC, any other byte for nothing.
inline std::vector<std::vector<uint8_t>> kiss_payloads(const std::vector<uint8_t> &stream) {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> current;
    bool escape = false;
    for (uint8_t b : stream) {
        if (escape) {
            escape = false;
            if (b == TFEND || b == TFESC)
                current.push_back(b == TFEND ? FEND : FESC);
        } else if (b == FEND) {
            if (!current.empty())
                frames.push_back(current);
            current.clear();
        } else if (b == FESC) {
            escape = true;
        } else {
            current.push_back(b);
        }
    }
    return frames;
}

} // namespace kf::test
