/*
 * Picks one of the frames sent by a random index and XORs that frame's stored errors onto the
 * data, up to 64 bits at a time.
 */
#include "lab/channel/frame_replay.h"

#include <algorithm>
#include <bit>

namespace kf::lab {

const LengthErrors *FrameReplay::find(size_t length) const {
    for (const auto &l : lengths_)
        if (l.length == length && l.sent > 0)
            return &l;
    return nullptr;
}

bool FrameReplay::corrupt(const LengthErrors &of, Rng &rng, uint8_t *data, uint64_t &flips) {
    const uint64_t drawn = rng.next() % of.sent;
    // With 10 sent and 7 kept, draws 7 to 9 are losses and 0 to 6 also index the stored errors.
    if (drawn >= of.kept)
        return false;
    const uint64_t bits = of.length * 8, begin = drawn * bits;
    for (uint64_t i = 0; i < bits; i += 64) {
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(64, bits - i));
        const uint64_t w = of.errors.bits(begin + i, n);
        if (w == 0)
            continue;
        flips += static_cast<uint64_t>(std::popcount(w));
        for (unsigned k = 0; k < n; k += 8)
            data[(i + k) / 8] ^= static_cast<uint8_t>(w >> k);
    }
    return true;
}

} // namespace kf::lab
