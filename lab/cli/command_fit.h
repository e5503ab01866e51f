#pragma once
// The channel of a capture, as kisslab fit reports it and kisslab advise --capture uses it.
#include "lab/link/capture.h"
#include "lab/link/ge_fit.h"

#include <cstdio>
#include <string>

namespace kf::lab {

struct CaptureChannel {
    Capture capture;
    ErrorRate rate;
    GilbertElliottFit fit;
};

// Reads and fits the capture, holding at most `max_bytes` of its frames; false and the reason
// when it cannot be used (channel.capture.interrupted: an interrupt stopped the reading). An
// interrupt during the fit leaves channel.fit.interrupted set, and the reason in `error`.
bool fit_capture(const std::string &path, int kiss_port, int guard, uint64_t max_bytes,
                 CaptureChannel &channel, std::string &error);
void print_capture_fit(std::FILE *out, const std::string &path, const CaptureChannel &channel,
                       int guard);

} // namespace kf::lab
