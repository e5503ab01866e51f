#pragma once
// Frames of a test file: random bytes, or AX.25 UI frames with printable text, each ending in
// its FCS as the host hands frames to the modules; all different or one repeated.
#include "lab/channel/rng.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kf::lab {

enum class FrameShape { Random, Ax25 };

bool parse_frame_shape(const std::string &text, FrameShape &shape);
const char *frame_shape_name(FrameShape shape);

// Least frame length of a shape, FCS included: AX.25 needs two addresses, control and PID.
inline constexpr int AX25_HEADER_BYTES = 16;
int least_frame_length(FrameShape shape);

// One frame of `length` bytes (at least least_frame_length(shape)).
std::vector<uint8_t> make_test_frame(FrameShape shape, int length, Rng &rng);

// An AX.25 address field entry: six characters shifted left by one, then the SSID byte with
// the end-of-addresses bit where `last`.
void ax25_address(const char *callsign, int ssid, bool last, uint8_t out[7]);

} // namespace kf::lab
