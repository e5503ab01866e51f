#pragma once
// Frames as the stream carries them, from the shared references of tests/support.
#include "reference_fcs.h"
#include "reference_kiss.h"
#include "test_host/plugin_host.h"

#include <vector>

namespace kfw {

using kf::test::with_fcs;

// A frame as the stream carries it: its bytes escaped, then FEND.
inline Bytes kiss(const Bytes &frame) {
    Bytes out;
    kf::test::escape_bytes(out, frame);
    out.push_back(kf::test::FEND);
    return out;
}

// The non-empty frames of a stream, unescaped.
inline std::vector<Bytes> unkiss(const Bytes &stream) {
    return kf::test::kiss_payloads(stream);
}

} // namespace kfw
