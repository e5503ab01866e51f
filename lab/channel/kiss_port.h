#pragma once
// The adapter between the two kinds of frame: standard
// KISS frames (a command byte in front, port in the high nibble, 0 in the low one for data; no
// FCS) and the modules' frames (no command byte; the FCS at the end, low byte first).
#include "host/kiss_codec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kf::lab {

// KISS streams are read with the host's reader.
using host::KissReader;

// A standard KISS data frame for `port` (0 to 15) as a module frame: command byte taken off,
// FCS added. nullopt for a command frame, a frame of another port or an empty one.
std::optional<std::vector<uint8_t>> module_frame_from_kiss(const std::vector<uint8_t> &frame,
                                                           int port);
// A module frame as a standard KISS data frame for `port`: FCS taken off, command byte put in
// front. nullopt for a frame shorter than its FCS. The FCS is not checked (a damaged frame is
// handed on as it came).
std::optional<std::vector<uint8_t>> kiss_frame_from_module(const std::vector<uint8_t> &frame,
                                                           int port);

} // namespace kf::lab
