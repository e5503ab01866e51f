#pragma once
// A capture of a measurement: the frames a station received while the far station repeated
// one test frame. The frame seen most often is taken as the one sent; every received frame of
// its length, compared with it bit by bit, gives the channel's error sequence.
#include "lab/link/error_bits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kf::lab {

// Bytes of frames a capture may hold unless told otherwise: what a 32-bit build holds too.
inline constexpr uint64_t DEFAULT_CAPTURE_LIMIT = uint64_t{256} << 20;

struct Capture {
    uint64_t frame_count = 0;       // frames read (of the KISS port, when one is given)
    bool has_fcs = true;            // frames as the modules hand them; not those of a KISS port
    std::vector<uint8_t> reference; // the frame seen most often
    uint64_t reference_count = 0;   // how often it was seen
    bool reference_fcs_good = false;
    uint64_t compared = 0;     // frames of the reference's length
    uint64_t other_length = 0; // frames of another length, left out
    ErrorBits errors;          // one bit per compared bit: 1 where it differs
    uint64_t error_count = 0;
    uint64_t overlong = 0;    // frames dropped for being longer than any frame of the lab
    bool interrupted = false; // an interrupt stopped the reading
};

// Reads a KISS file; the data frames of a standard KISS port when `kiss_port` >= 0 (command
// byte off; such frames have no FCS, and none is made up, which would differ wherever the
// content does). The frames are held until the reference is known, at most `max_bytes` of
// them, each counted with 28 bytes more for its bookkeeping; memory is about twice that at
// most. False and the reason in `error` when the file
// cannot be read, holds no frame or more than `max_bytes` of frames (the message names
// --max-capture), or an interrupt stopped the reading (`capture.interrupted`).
bool read_capture(const std::string &path, int kiss_port, Capture &capture, std::string &error,
                  uint64_t max_bytes = DEFAULT_CAPTURE_LIMIT);

} // namespace kf::lab
