#pragma once
// A capture's frames replayed one by one, by their length. Over a packet modem what a frame
// loses grows faster with its length than a loss per byte, and its errors gather away from the
// flags that end it, so a frame is given the fate of a captured frame of its own length: drawn
// among the frames sent, it is lost if that one did not arrive with its length, and otherwise
// gets exactly that one's bit errors, aligned to its start.
#include "lab/channel/error_bits.h"
#include "lab/channel/rng.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kf::lab {

struct LengthErrors {
    size_t length = 0; // bytes, FCS included
    uint64_t sent = 0;
    uint64_t kept = 0;   // arrived with their length
    uint64_t intact = 0; // of those, without a bit error
    ErrorBits errors;    // the bit errors of the kept frames, one frame after another
};

class FrameReplay {
public:
    explicit FrameReplay(std::vector<LengthErrors> lengths) : lengths_(std::move(lengths)) {}

    // The frames of this length (all lost when none arrived), or nullptr when the capture sent
    // none.
    const LengthErrors *find(size_t length) const;
    const std::vector<LengthErrors> &lengths() const { return lengths_; }

    // Draws the fate of one frame of `of`'s length: false when it is lost; otherwise flips the
    // bits of `data` where the drawn frame had its errors and adds their number to `flips`.
    static bool corrupt(const LengthErrors &of, Rng &rng, uint8_t *data, uint64_t &flips);

private:
    std::vector<LengthErrors> lengths_;
};

} // namespace kf::lab
