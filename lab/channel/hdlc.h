#pragma once
// HDLC framing on the line, as a packet modem does it: flags, bit stuffing and NRZI on the
// sending side; flag hunting, destuffing and abort detection on the receiving side. Line bits
// are packed eight to a byte, first bit in the least significant place, as the channel models
// flip them. Both sides work on up to 56 bits at a time: NRZI as a running parity over a word,
// the places of stuffing, flags and aborts found in the word by masks, and the bits between
// them moved as one piece.
#include "lab/channel/frame_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kf::lab {

enum class Framing { Raw, Hdlc };

// "raw" or "hdlc"; false for anything else.
bool parse_framing(const std::string &text, Framing &framing);
const char *framing_name(Framing framing);

// Sends each frame as opening flag, stuffed bits, closing flag, NRZI-coded (a 0 is a change
// of the line level, a 1 keeps it). The line level carries over from frame to frame.
class HdlcSender {
public:
    // Replaces `line` with the line bits of the frame; returns their number. The bits past
    // that number in the last byte are 0.
    uint64_t encode(const uint8_t *frame, size_t length, std::vector<uint8_t> &line);

private:
    bool level_ = false;
};

struct HdlcCounts {
    uint64_t frames = 0;    // closed by a flag with at least one bit between the flags
    uint64_t delivered = 0; // handed on
    uint64_t non_octet = 0; // dropped: a bit count that is not a multiple of 8
    uint64_t aborts = 0;    // seven ones inside a frame
    uint64_t overlong = 0;  // longer than the receiver's buffer
};

// A receiver that hands on frames without checking any FCS (the coded frames carry their own
// protection). Frames whose length is not a whole number of octets are dropped, as common
// receivers do, or, with `deliver_partial`, handed on without their last partial octet.
class HdlcReceiver {
public:
    // Room for a frame of the limit, the closing flag's bits and one more word, kept zeroed.
    HdlcReceiver(bool deliver_partial, size_t max_bytes)
        : deliver_partial_(deliver_partial), max_bits_(max_bytes * 8),
          words_((max_bits_ + 16) / 64 + 2, 0) {}

    // Decodes `bits` line bits, appending every frame handed on to `frames`. The receiver's
    // state (line level, the last data bits, a frame begun) carries over to the next call.
    void decode(const uint8_t *line, uint64_t bits, std::vector<std::vector<uint8_t>> &frames);
    void decode(const uint8_t *line, uint64_t bits, FrameList &frames);
    // Bit counts of the frames closed so far, handed on or not; cleared by the caller at will.
    std::vector<uint64_t> &closed_lengths() { return closed_lengths_; }
    const HdlcCounts &counts() const { return counts_; }

private:
    template <typename Deliver>
    void decode_with(const uint8_t *line, uint64_t bits, Deliver deliver);
    // A window of data bits (NRZI undone) with a flag or an abort in it, or the limit near: the
    // last seven bits before, then `count` (at most 56) new ones.
    template <typename Deliver> void take_marked(uint64_t w, unsigned count, Deliver &deliver);
    // The frame closed after `end` bits when it is handed on, else an empty span.
    std::span<const uint8_t> close_frame(size_t end);
    // Appends `count` bits (0 above them) to the `collected` bits in `words`, which are 0 past
    // them; the word after the one they start in is written too, with 0 when they fit.
    static void push_bits(uint64_t *words, size_t &collected, uint64_t bits, unsigned count) {
        const unsigned shift = static_cast<unsigned>(collected & 63);
        const size_t i = collected >> 6;
        words[i] |= bits << shift;
        words[i + 1] = (bits >> 1) >> (63 - shift);
        collected += count;
    }
    void clear_bits() {
        std::fill(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(collected_ / 64 + 1),
                  0);
        collected_ = 0;
    }

    bool deliver_partial_;
    size_t max_bits_;
    bool level_ = false;
    bool in_frame_ = false;
    unsigned history_ = 0;        // the last seven data bits, the latest highest
    size_t collected_ = 0;        // bits of the frame so far, packed in words_
    std::vector<uint64_t> words_; // the frame's bits; zero past collected_
    std::vector<uint64_t> closed_lengths_;
    HdlcCounts counts_;
};

} // namespace kf::lab
