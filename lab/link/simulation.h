#pragma once
// One simulation point: two stations of one module with a channel between them, frames until
// a limit is reached.
#include "lab/channel/channel.h"
#include "lab/channel/hdlc.h"
#include "lab/link/modules.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kf::lab {

struct Limits {
    uint64_t frames = 10000;
    uint64_t damaged = 0; // stop after this many damaged or lost frames; 0: no such stop
    double seconds = 0;   // stop after this much time; 0: no such stop
};

struct PointSetup {
    Chain chain;
    int depth = -1; // typed into the depth field of both stations; -1: left as it is
    ChannelParams channel;
    int length = 100; // frame bytes, FCS included
    Framing framing = Framing::Raw;
    bool deliver_partial = false; // hdlc: hand on frames that are not whole octets, cut
    uint64_t seed = 1;            // the point's own seed
    Limits limits;
    unsigned frames_per_call = 0; // frames handed to a stream hook at once; 0: by their cost
};

struct PointResult {
    std::string error; // the point could not run
    uint64_t frames = 0;
    uint64_t intact = 0; // byte-exact
    uint64_t damaged = 0;
    uint64_t undetected = 0;        // damaged yet passing the FCS
    uint64_t lost = 0;              // no frame came out of the receiver
    uint64_t framing_lost = 0;      // of those, sent frames the framing delivered nothing of
    uint64_t framing_non_octet = 0; // frames the framing dropped for a partial octet
    uint64_t framing_aborts = 0;    // frames the framing dropped at an abort
    uint64_t channel_bits = 0;
    uint64_t channel_flips = 0;
    uint64_t residual_bits = 0;       // bits of received frames of the sent length
    uint64_t residual_bit_errors = 0; // of those, the bits that differ from what was sent
    int coded_length = 0;
    bool replayed_by_frame = false;          // each coded frame took the fate of a captured one
    std::optional<int64_t> corrected_frames; // the receiver's counters, as its log gives them
    std::optional<int64_t> missed_frames;
    std::optional<int64_t> meter_total_bits; // the meter's counters, as its log gives them
    std::optional<int64_t> meter_error_bits;
    std::optional<double> meter_ratio;
    bool meter_reference = false;              // the meter received an intact frame to compare with
    uint64_t meter_false_references = 0;       // damaged frames the meter took for intact ones
    uint64_t meter_false_reference_frames = 0; // frames it compared with such a reference
    bool meter_capped = false; // frames limited to keep the meter's counts in the 32-bit range
    bool stopped_by_time = false;
    bool interrupted = false;              // stopped by a request to stop, at a frame boundary
    double seconds = 0;                    // time of the frame loop
    std::vector<std::string> receiver_log; // UTF-8
    std::vector<std::string> meter_log;

    double code_rate(int length) const {
        return coded_length > 0 ? static_cast<double>(length) / coded_length : 0;
    }
    // Frames through both stations per second, on the one thread that ran the point.
    double frames_per_second() const { return seconds > 0 ? frames / seconds : 0; }
    // Payload (frame without its FCS) sent per second, in Mb/s.
    double useful_mbps(int length) const {
        return seconds > 0 ? frames * (length - 2) * 8.0 / seconds / 1e6 : 0;
    }
};

// Runs one point on the calling thread with modules loaded for it alone. `frames_done`, when
// given, is increased as frames go through; `stop`, when given and set, ends the point at the
// end of the hook call it is in (calls last a few milliseconds), marked as interrupted. A
// point's counts depend on its setup and the number of frames it ran alone, not on how many
// frames went to a hook in one call.
PointResult run_point(const PointSetup &setup, std::atomic<uint64_t> *frames_done = nullptr,
                      const std::atomic<bool> *stop = nullptr);

} // namespace kf::lab
