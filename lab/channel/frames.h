#pragma once
// Random test frames, and the host's KISS framing (host/kiss_codec.h) as the lab uses it.
#include "host/kiss_codec.h"
#include "lab/channel/rng.h"

#include <cstddef>
#include <cstdint>

namespace kf::lab {

using host::kiss_append;
using host::kiss_escape;
using host::kiss_escaped_room;
using host::kiss_unescape_first;
using host::KissScan;

// Fills `length` bytes (at least 2): random content ending in its FCS, low byte first.
void make_frame(Rng &rng, uint8_t *frame, size_t length);

} // namespace kf::lab
