#pragma once
// What one direction of the stream layer does with the bytes it is given, one byte at a time:
// the frames each chunk completes. Written from the stream format, not from the plug-ins.
#include "reference_kiss.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kf::test {

using Bytes = std::vector<uint8_t>;

// Frames longer than this are cut (receive side) or dropped (transmit side).
inline constexpr size_t FRAME_LIMIT = 8176;

// One direction's reassembly, one byte at a time: the frames each chunk completes.
struct StreamModel {
    StreamModel(bool transmit_side, size_t min) : transmit(transmit_side), min_frame(min) {}
    bool transmit;
    size_t min_frame; // receive side: shorter frames are dropped
    bool escape = false;
    Bytes frame;

    bool clean() const { return !escape && frame.empty(); }

    void append(uint8_t b) {
        frame.push_back(b);
        if (frame.size() > FRAME_LIMIT) {
            if (transmit)
                frame.clear();
            else
                frame.resize(FRAME_LIMIT);
        }
    }

    std::vector<Bytes> consume(const uint8_t *data, size_t length) {
        std::vector<Bytes> done;
        for (size_t i = 0; i < length; ++i) {
            const uint8_t b = data[i];
            if (escape) {
                escape = false;
                if (b == TFEND)
                    append(FEND);
                else if (b == TFESC)
                    append(FESC);
            } else if (b == FEND) {
                if (transmit ? !frame.empty() : frame.size() >= min_frame)
                    done.push_back(frame);
                frame.clear();
            } else if (b == FESC) {
                escape = true;
            } else {
                append(b);
            }
        }
        return done;
    }
};

} // namespace kf::test
