#include "lab/channel/frame_replay.h"

namespace kf::lab {

const LengthErrors *FrameReplay::find(size_t length) const {
    for (const auto &l : lengths_)
        if (l.length == length && l.kept > 0)
            return &l;
    return nullptr;
}

bool FrameReplay::corrupt(const LengthErrors &of, Rng &rng, uint8_t *data, uint64_t &flips) {
    const uint64_t drawn = rng.next() % of.sent;
    if (drawn >= of.kept)
        return false;
    const uint64_t bits = of.length * 8, begin = drawn * bits;
    for (uint64_t i = 0; i < bits; ++i)
        if (of.errors[begin + i]) {
            data[i / 8] ^= static_cast<uint8_t>(1u << (i % 8));
            ++flips;
        }
    return true;
}

} // namespace kf::lab
