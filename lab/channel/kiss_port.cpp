/*
 * Turns frames of one kind into the other by copying the payload and swapping the command byte for
 * the FCS or back.
 */
#include "lab/channel/kiss_port.h"

#include "stream/fcs.h"

#include <algorithm>

namespace kf::lab {

std::optional<std::vector<uint8_t>> module_frame_from_kiss(const std::vector<uint8_t> &frame,
                                                           int port) {
    // One comparison rejects other ports and commands: port 2 accepts only 0x20.
    if (frame.size() < 2 || frame[0] != static_cast<uint8_t>(port << 4))
        return std::nullopt;
    // One byte goes and two come, so 10 bytes become 11.
    std::vector<uint8_t> out(frame.size() + 1);
    std::copy(frame.begin() + 1, frame.end(), out.begin());
    fcs_append(out.data(), static_cast<int32_t>(frame.size() - 1));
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
