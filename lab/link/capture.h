#pragma once
// A capture of a measurement: the frames a station received while the far station repeated
// one test frame. With the file of the frames sent, each received frame of a sent frame's
// length is compared with the sent frame it matches, and the frames that did not arrive with
// their length are counted; without it, the copy seen most often whose FCS holds is taken as
// the one sent. Every frame compared bit by bit adds to the channel's error sequence.
#include <cstdint>
#include <string>
#include <utility>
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
    uint64_t compared_bits_per_frame = 0; // when all compared frames have one length
    // With the sent frames: how many were sent, and how many did not arrive with their length.
    bool have_sent = false;
    uint64_t sent = 0;
    uint64_t missing = 0;       // sent frames of which nothing of their length arrived
    double sent_line_bytes = 0; // mean bytes a sent frame takes in the KISS stream
};

// Frames sent and how they arrived, with 95 % intervals of their shares of the frames sent.
struct LossShares {
    double kept = 0, other = 0, missing = 0;
    std::pair<double, double> kept_ci{0, 1}, other_ci{0, 1}, missing_ci{0, 1};
    // Probability per byte of the KISS stream that a frame loses its length, from the share
    // kept: 1 - kept^(1 / bytes per frame).
    double loss_per_byte = 0;
};
LossShares loss_shares(const Capture &capture);

// Reads a KISS file; the data frames of a standard KISS port when `kiss_port` >= 0 (command
// byte off; such frames have no FCS, and none is made up, which would differ wherever the
// content does). False and the reason in `error` when the file cannot be
// read or holds no frame.
bool read_capture(const std::string &path, int kiss_port, Capture &capture, std::string &error,
                  const std::vector<std::vector<uint8_t>> *sent = nullptr);

// Fills the reference and the error sequence of the capture's frames: compared with the sent
// frames when `sent` is given (each received frame with the sent one of its length it differs
// least from, among the next ones after the last matched), else with the copy seen most often
// whose FCS holds (or, on a KISS port without FCS, the copy seen most often). False and the
// reason when there is nothing to compare with.
bool analyse_capture(Capture &capture, const std::vector<std::vector<uint8_t>> *sent,
                     std::string &error);

// Reads the frames of a KISS file (module frames, FCS included).
bool read_kiss_frames(const std::string &path, std::vector<std::vector<uint8_t>> &frames,
                      std::string &error);

// The line errors behind the data errors of an NRZI line: a data bit is wrong where exactly one
// of the two line bits around its transition is wrong, so the line pattern is the running XOR
// of the data pattern, begun afresh in every frame of `frame_bits` bits.
std::vector<uint8_t> nrzi_line_errors(const std::vector<uint8_t> &data_errors, uint64_t frame_bits);

} // namespace kf::lab
