#pragma once
// The channel of a capture, as kisslab fit reports it and kisslab advise --capture uses it.
#include "lab/channel/hdlc.h"
#include "lab/link/capture.h"
#include "lab/link/ge_fit.h"

#include <cstdio>
#include <string>

namespace kf::lab {

struct CaptureSource {
    std::string path;
    int kiss_port = -1;
    std::string sent_path;          // the frames as sent; empty: none given
    Framing framing = Framing::Raw; // hdlc: the errors are fitted on the NRZI line
    int guard = 32;
    uint64_t max_capture = DEFAULT_CAPTURE_LIMIT; // bytes of frames it may hold
};

struct CaptureChannel {
    Capture capture;
    ErrorRate rate; // of the data bits compared
    ErrorBits line; // hdlc: the line errors behind the data errors
    uint64_t fitted_errors = 0;
    GilbertElliottFit fit;
    ModelChoice choice;
    LossShares loss;
    Framing framing = Framing::Raw;
    double model_kept = 0; // hdlc: share of frames the fitted line model keeps the length of
    // The frames the model is fitted to: all those compared, or over HDLC, when the capture
    // holds several lengths, those of the first length sent (its share kept in fitted_kept).
    bool one_length_fitted = false; // capture.by_length.front()
    double fitted_kept = 0;

    // The error sequence fitted: the data bits, or the line bits for hdlc.
    const ErrorBits &fitted() const { return framing == Framing::Hdlc ? line : capture.errors; }
    // The chosen model as a channel, with the length loss of raw framing when it is known.
    ChannelParams channel() const;
};

// The capture's own error sequence (the one fitted) as a channel to replay, with the length
// loss found for it; with the frames sent, also the capture's frames by length, which coded
// frames of a length the capture holds take their fates from.
ChannelParams replay_channel(const CaptureSource &source, const CaptureChannel &channel);

// Reads and fits the capture, holding at most source.max_capture bytes of its frames (and as
// many of the frames sent); false and the reason when there is nothing to fit or it cannot be
// read (channel.capture.interrupted: an interrupt stopped the reading). An interrupt during
// the fit leaves channel.fit.interrupted set, and the reason in `error`.
bool fit_capture(const CaptureSource &source, CaptureChannel &channel, std::string &error);
void print_capture_fit(std::FILE *out, const CaptureSource &source, const CaptureChannel &channel);
// The lengths held, "100, 116, 138".
std::string length_list(const std::vector<LengthErrors> &lengths);
// Where the predictions from this capture come from: its frames by length, or the model.
void print_prediction_source(std::FILE *out, const CaptureChannel &channel);

} // namespace kf::lab
