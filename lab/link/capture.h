#pragma once
// A capture of a measurement: the frames a station received while the far station repeated
// one test frame. With the file of the frames sent, each received frame of a sent frame's
// length is compared with the sent frame it matches, and the frames that did not arrive with
// their length are counted; without it, the copy seen most often whose FCS holds is taken as
// the one sent. Every frame compared bit by bit adds to the channel's error sequence.
#include "lab/channel/error_bits.h"
#include "lab/channel/frame_replay.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kf::lab {

// Bytes of frames a capture may hold unless told otherwise: what a 32-bit build holds too.
inline constexpr uint64_t DEFAULT_CAPTURE_LIMIT = uint64_t{256} << 20;

// Frames kept in blocks of 1 MiB: no allocation larger than a block, so that a 32-bit address
// space holds as much as its free memory allows.
class FrameStore {
public:
    // Memory a frame takes beside its bytes: its place in the store and its key when sorted.
    static constexpr uint64_t FRAME_COST = 28;

    void add(const uint8_t *frame, size_t length);
    size_t size() const { return refs_.size(); }
    bool empty() const { return refs_.empty(); }
    uint64_t bytes() const { return bytes_; }
    // Bytes and bookkeeping, as counted against a limit.
    uint64_t cost() const { return bytes_ + refs_.size() * FRAME_COST; }
    std::span<const uint8_t> operator[](size_t i) const {
        const Ref &r = refs_[i];
        return {blocks_[r.block].data() + r.offset, r.length};
    }

private:
    static constexpr size_t BLOCK = size_t{1} << 20;
    struct Ref {
        uint32_t block, offset, length;
    };
    std::vector<std::vector<uint8_t>> blocks_;
    std::vector<Ref> refs_;
    uint64_t bytes_ = 0;
};

struct Capture {
    uint64_t frame_count = 0;       // frames read (of the KISS port, when one is given)
    bool has_fcs = true;            // frames as the modules hand them; not those of a KISS port
    std::vector<uint8_t> reference; // the frame seen most often (the first one sent, with them)
    uint64_t reference_count = 0;   // how often it was seen (frames received intact, with them)
    bool reference_fcs_good = false;
    uint64_t compared = 0;     // frames of the reference's length
    uint64_t other_length = 0; // frames of another length, left out
    ErrorBits errors;          // one bit per compared bit: 1 where it differs
    uint64_t error_count = 0;
    uint64_t compared_bits_per_frame = 0; // when all compared frames have one length
    uint64_t overlong = 0;    // frames dropped for being longer than any frame of the lab
    bool interrupted = false; // an interrupt stopped the reading
    // With the sent frames: how many were sent, and how many did not arrive with their length.
    bool have_sent = false;
    uint64_t sent = 0;
    uint64_t missing = 0;       // sent frames of which nothing of their length arrived
    double sent_line_bytes = 0; // mean bytes a sent frame takes in the KISS stream
    // With the sent frames: each length sent (in the order first sent), its frames and the bit
    // errors of those that arrived with it, frame by frame.
    std::vector<LengthErrors> by_length;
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

// Reads the frames of a KISS file (module frames, FCS included), at most `max_bytes` of them
// (FrameStore::cost); the data frames of a standard KISS port when `kiss_port` >= 0 (command
// byte off). False and the reason in `error` when the file cannot be read, holds more than
// `max_bytes` of frames (the message names --max-capture), or an interrupt stopped the
// reading (`interrupted` set). `overlong`, when given, counts the frames dropped for their length.
bool read_kiss_frames(const std::string &path, FrameStore &frames, std::string &error,
                      uint64_t max_bytes = DEFAULT_CAPTURE_LIMIT, int kiss_port = -1,
                      bool *interrupted = nullptr, uint64_t *overlong = nullptr);

// Reads a KISS file; the data frames of a standard KISS port when `kiss_port` >= 0 (command
// byte off; such frames have no FCS, and none is made up, which would differ wherever the
// content does). The frames are held until they are compared, at most `max_bytes` of them,
// each counted with 28 bytes more for its bookkeeping; memory is about twice that at most.
// False and the reason in `error` when the file cannot be read, holds no frame (and no frames
// sent are given) or more than `max_bytes` of frames (the message names --max-capture), when
// there is nothing to compare with (see analyse_capture), or an interrupt stopped the reading
// (`capture.interrupted`).
bool read_capture(const std::string &path, int kiss_port, Capture &capture, std::string &error,
                  uint64_t max_bytes = DEFAULT_CAPTURE_LIMIT, const FrameStore *sent = nullptr);

// Fills the reference and the error sequence of the capture's frames: compared with the sent
// frames when `sent` is given (each received frame with the sent one of its length it differs
// least from, among the next ones after the last matched), else with the copy seen most often
// whose FCS holds (or, on a KISS port without FCS, the copy seen most often). False and the
// reason when there is nothing to compare with.
bool analyse_capture(const FrameStore &frames, Capture &capture, const FrameStore *sent,
                     std::string &error);

// The line errors behind the data errors of an NRZI line: a data bit is wrong where exactly one
// of the two line bits around its transition is wrong, so the line pattern is the running XOR
// of the data pattern, begun afresh in every frame of `frame_bits` bits.
ErrorBits nrzi_line_errors(const ErrorBits &data_errors, uint64_t frame_bits);

} // namespace kf::lab
