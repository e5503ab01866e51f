/*
 * Builds a test frame from random words, then has the FCS fill its last two bytes.
 */
#include "lab/channel/frames.h"

#include "stream/fcs.h"

#include <cstring>

namespace kf::lab {

void make_frame(Rng &rng, uint8_t *frame, size_t length) {
    const size_t content = length - 2;
    size_t i = 0;
    for (; i + 8 <= content; i += 8) {
        const uint64_t word = rng.next();
        std::memcpy(frame + i, &word, 8);
    }
    // The last 1 to 7 content bytes still use up a whole draw.
    if (i < content) {
        const uint64_t word = rng.next();
        std::memcpy(frame + i, &word, content - i);
    }
    fcs_append(frame, static_cast<int32_t>(content));
}

} // namespace kf::lab
