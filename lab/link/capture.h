#pragma once
// A capture of a measurement: the frames a station received while the far station repeated
// one test frame. The frame seen most often is taken as the one sent; every received frame of
// its length, compared with it bit by bit, gives the channel's error sequence.
#include <cstdint>
#include <string>
#include <vector>

namespace kf::lab {

struct Capture {
    std::vector<std::vector<uint8_t>> frames;
    bool has_fcs = true;            // frames as the modules hand them; not those of a KISS port
    std::vector<uint8_t> reference; // the frame seen most often
    uint64_t reference_count = 0;   // how often it was seen
    bool reference_fcs_good = false;
    uint64_t compared = 0;       // frames of the reference's length
    uint64_t other_length = 0;   // frames of another length, left out
    std::vector<uint8_t> errors; // one entry per compared bit: 1 where it differs
    uint64_t error_count = 0;
};

// Reads a KISS file; the data frames of a standard KISS port when `kiss_port` >= 0 (command
// byte off; such frames have no FCS, and none is made up, which would differ wherever the
// content does). False and the reason in `error` when the file cannot be
// read or holds no frame.
bool read_capture(const std::string &path, int kiss_port, Capture &capture, std::string &error);

// Fills the reference and the error sequence of the capture's frames.
void analyse_capture(Capture &capture);

} // namespace kf::lab
