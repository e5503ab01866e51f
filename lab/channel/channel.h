#pragma once
// Channel models: each flips bits of the coded frames, one frame after another, as a
// continuous bit stream.
#include "lab/channel/error_bits.h"
#include "lab/channel/frame_replay.h"
#include "lab/channel/modem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kf::lab {

enum class ChannelKind { BinarySymmetric, GilbertElliott, Awgn, Modem, Replay };

struct ChannelParams {
    ChannelKind kind = ChannelKind::BinarySymmetric;
    double p = 0;           // binary symmetric: bit error probability
    double ebn0_db = 0;     // BPSK over AWGN with hard decisions
    double p_good = 0;      // Gilbert-Elliott: error probability in the good state
    double p_bad = 0;       //                  and in the bad state,
    double good_to_bad = 0; //                  transition probabilities per bit
    double bad_to_good = 0;
    // Raw framing: probability per byte of the KISS stream that a frame loses its length (a
    // byte dropped or added, a false FEND or FESC, frames merged); such a frame is lost.
    double loss_per_byte = 0;
    // Replay: a capture's own error sequence, laid over the bits from a place the seed picks
    // and repeated; named by the capture and the file of frames sent.
    std::shared_ptr<const ErrorBits> trace;
    std::string replay_capture, replay_sent;
    // Replay: the capture's frames by length; a coded frame of a length it holds is given the
    // fate of one of them (lost, or its errors) instead of the trace and the loss per byte.
    std::shared_ptr<const FrameReplay> frames;
    ModemKind modem = ModemKind::Minimodem; // a real software modem in white noise
    double snr_db = 0;

    double mean_burst() const { return 1.0 / bad_to_good; }
    double mean_gap() const { return 1.0 / good_to_bad; }
    // Bit error probability: p, Q(sqrt(2 R Eb/N0)) for code rate R, or the burst channel's mean.
    double bit_error_probability(double code_rate) const;
    // Short name for tables and files: "bsc", "awgn", "ge", "minimodem", "direwolf".
    std::string kind_name() const;
    // Name with parameters, e.g. "ge(pg=1e-05,pb=0.1,burst=10,gap=1000)".
    std::string label() const;
};

// Parses "pg=...,pb=...,burst=...,gap=..." (or "gb=...,bg=..." for the transition
// probabilities), optionally with "loss=..." (loss_per_byte); returns false and an explanation
// in `error` when it cannot.
bool parse_gilbert_elliott(const std::string &text, ChannelParams &params, std::string &error);

// Burst channels of one mean bit error probability: "pg=P,pb=P,p=MEAN,bursts=LO..HI:N" (or
// one mean burst length) gives N channels whose mean burst lengths run from LO to HI on a
// logarithmic scale, each gap chosen so that the mean stays at MEAN (between pg and pb).
bool parse_burst_family(const std::string &text, std::vector<ChannelParams> &channels,
                        std::string &error);

class Channel {
public:
    virtual ~Channel() = default;
    // Flips bits of data in place; returns the number of bits flipped.
    uint64_t corrupt(uint8_t *data, size_t bytes) {
        return corrupt_bits(data, uint64_t{bytes} * 8);
    }
    // The same for the first `bits` bits (bit i in byte i / 8, place i % 8).
    virtual uint64_t corrupt_bits(uint8_t *data, uint64_t bits) = 0;
};

// A channel for frames coded at `code_rate` (used by the AWGN model only); nullptr for a modem,
// which takes frames, not bits (modem.h).
std::unique_ptr<Channel> make_channel(const ChannelParams &params, double code_rate, uint64_t seed);

} // namespace kf::lab
