/*
 * Builds test frames for a given shape and length and translates shape names to and from text.
 * Random frames come whole from make_frame; AX.25 frames get a fixed header, text drawn from the
 * caller's generator, and an FCS over both. The same generator state gives the same frame again.
 * The length must be at least least_frame_length(shape), because the header is written without a
 * check.
 */
#include "lab/channel/test_frames.h"

#include "lab/channel/frames.h"
#include "stream/fcs.h"

#include <cstring>

namespace kf::lab {

bool parse_frame_shape(const std::string &text, FrameShape &shape) {
    if (text == "random")
        shape = FrameShape::Random;
    else if (text == "ax25")
        shape = FrameShape::Ax25;
    else
        return false;
    return true;
}

const char *frame_shape_name(FrameShape shape) {
    return shape == FrameShape::Ax25 ? "ax25" : "random";
}

// 18 is the 16-byte AX.25 header plus two bytes of FCS, with no text at all; 3 is one byte and its
// FCS.
int least_frame_length(FrameShape shape) {
    return shape == FrameShape::Ax25 ? 18 : 3;
}

void ax25_address(const char *callsign, int ssid, bool last, uint8_t out[7]) {
    const size_t n = std::strlen(callsign);
    // Short callsigns are padded with spaces, and characters past the sixth are ignored. 'C'
    // (0x43) becomes 0x86.
    for (size_t i = 0; i < 6; ++i)
        out[i] = static_cast<uint8_t>((i < n ? callsign[i] : ' ') << 1);
    // SSID 1 in the last address gives 0x60 | 0x02 | 1 = 0x63.
    out[6] = static_cast<uint8_t>(0x60 | (ssid & 0x0F) << 1 | (last ? 1 : 0));
}

std::vector<uint8_t> make_test_frame(FrameShape shape, int length, Rng &rng) {
    std::vector<uint8_t> frame(static_cast<size_t>(length));
    if (shape == FrameShape::Random) {
        make_frame(rng, frame.data(), frame.size());
        return frame;
    }
    // UI frame from TEST-1 to CQ, no digipeaters, text of letters, digits and spaces.
    ax25_address("CQ", 0, false, frame.data());
    ax25_address("TEST", 1, true, frame.data() + 7);
    frame[14] = 0x03; // UI
    frame[15] = 0xF0; // no layer 3
    static constexpr char TEXT[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
    const size_t content = frame.size() - 2;
    // The array's closing zero byte is left out of the draw, hence the minus one. At length 18 the
    // loop writes nothing.
    for (size_t i = AX25_HEADER_BYTES; i < content; ++i)
        frame[i] = static_cast<uint8_t>(TEXT[rng.next() % (sizeof TEXT - 1)]);
    fcs_append(frame.data(), static_cast<int32_t>(content));
    return frame;
}

} // namespace kf::lab
