#pragma once
// Frames as the stream carries them: the check sequence and KISS framing, for the tests.
#include "host/plugin_host.h"

#include <vector>

namespace kfw {

// CRC-16/X-25 of `bytes`, and `bytes` followed by it, low byte first.
uint16_t crc16_x25(const Bytes &bytes);
Bytes with_fcs(Bytes bytes);

// A frame as the stream carries it: its bytes escaped, then FEND.
Bytes kiss(const Bytes &frame);
// The non-empty frames of a stream, unescaped.
std::vector<Bytes> unkiss(const Bytes &stream);

} // namespace kfw
