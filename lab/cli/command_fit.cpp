// kisslab fit: the channel of a capture of one repeated frame: what arrived of the frames sent,
// the bit error probability, and the model chosen for the error sequence (independent errors or
// a burst channel), with the histograms that check it.
#include "lab/cli/command_fit.h"

#include "host_system.h"
#include "lab/cli/commands.h"
#include "lab/link/simulation.h"
#include "lab/link/theory.h"
#include "lab/report/output_file.h"

#include <algorithm>
#include <cmath>

namespace kf::lab {
namespace {

struct FitOptions {
    std::string capture;
    std::optional<int> kiss_port;
    uint64_t max_capture = DEFAULT_CAPTURE_LIMIT; // bytes of frames the capture may hold
    int guard = 32;                 // errors at most this many bits apart belong to one burst
    std::string sent;               // the frames as sent (gen --sent)
    // Decides whether the model is fitted to the data bits or to the line bits behind them.
    Framing framing = Framing::Raw; // the line the capture came over
};

// Bin k holds the lengths from 2^k to 2^(k+1) - 1, so bin 3 is printed as 8..15 bits.
void print_histograms(std::FILE *out, const char *what, const std::vector<double> &seen,
                      const std::vector<double> &model) {
    std::fprintf(out, "  %-26s %10s %12s\n", what, "capture", "model");
    // Either histogram may be the shorter one; its missing bins count as zero.
    const size_t bins = std::max(seen.size(), model.size());
    for (size_t k = 0; k < bins; ++k) {
        const double s = k < seen.size() ? seen[k] : 0;
        const double m = k < model.size() ? model[k] : 0;
        // Leaves out bins that the capture does not have and in which the model expects less than
        // half a run.
        if (s == 0 && m < 0.5)
            continue;
        const unsigned long long lo = 1ULL << k, hi = (1ULL << (k + 1)) - 1;
        char range[64];
        std::snprintf(range, sizeof range, "%llu..%llu bits", lo, hi);
        std::fprintf(out, "  %-26s %10.0f %12.1f\n", range, s, m);
    }
}

// Pearson's chi-square of the capture's histogram against the model's, neighbouring bins
// pooled until each expects at least 5, and its upper tail (Wilson-Hilferty). False when fewer
// than two bins are left.
bool chi_square(const std::vector<double> &seen, const std::vector<double> &model, double &x2,
                int &bins, double &p) {
    std::vector<std::pair<double, double>> pooled; // seen, expected
    double s = 0, m = 0;
    // Bins are added up until the model expects at least 5, then closed as one pool. Expected
    // counts of 3, 4 and 9 give two pools, of 7 and 9. Small expected counts would otherwise blow
    // up the sum, as each term is divided by its own.
    for (size_t k = 0; k < std::max(seen.size(), model.size()); ++k) {
        s += k < seen.size() ? seen[k] : 0;
        m += k < model.size() ? model[k] : 0;
        if (m >= 5) {
            pooled.emplace_back(s, m);
            s = m = 0;
        }
    }
    // What is left at the end expects fewer than 5, so it joins the last pool; dropping it would
    // lose the longest runs from the test. If no pool was closed, there is nothing to join and the
    // test is refused below.
    if (!pooled.empty()) {
        pooled.back().first += s;
        pooled.back().second += m;
    }
    if (pooled.size() < 2)
        return false;
    x2 = 0;
    for (const auto &[o, e] : pooled)
        x2 += (o - e) * (o - e) / e;
    bins = static_cast<int>(pooled.size());
    // k is the degrees of freedom, one less than the pools. The cube root of x2 / k is close to
    // normal with mean 1 - v and variance v, which makes z a standard normal value. For x2 = 4 and
    // k = 4, v is 0.056, z is 0.24 and p is about 0.41.
    const double k = bins - 1, v = 2 / (9 * k);
    const double z = (std::cbrt(x2 / k) - (1 - v)) / std::sqrt(v);
    p = 0.5 * std::erfc(z / std::sqrt(2.0));
    return true;
}

void print_match(std::FILE *out, const char *what, const std::vector<double> &seen,
                 const std::vector<double> &model) {
    double x2 = 0, p = 0;
    int bins = 0;
    if (!chi_square(seen, model, x2, bins, p)) {
        std::fprintf(out, "             %s: too few runs to test\n", what);
        return;
    }
    std::fprintf(out, "             %s: chi-square %.1f on %d bins, p = %.2g: %s\n", what, x2,
                 bins - 1, p, p >= 0.01 ? "the model holds them" : "the model does NOT hold them");
}

void print_share(std::FILE *out, const char *what, uint64_t count, double share,
                 std::pair<double, double> ci) {
    std::fprintf(out, "             %-30s %8llu  %.4f [%.4f, %.4f]\n", what,
                 static_cast<unsigned long long>(count), share, ci.first, ci.second);
}

// The frames sent of each length: how many kept their length, how many arrived intact.
void print_lengths(std::FILE *out, const Capture &c) {
    // Without the frames sent there is no total to take a share of.
    if (!c.have_sent)
        return;
    std::fprintf(out, "by length    %-8s %8s %8s  %-26s %s\n", "bytes", "sent", "kept",
                 "share kept [95% CI]", "intact of those sent");
    for (const auto &l : c.by_length) {
        // Wilson's interval stays inside 0 to 1 and keeps a width even when none or all of the
        // frames kept their length.
        const Interval in = wilson_interval(l.kept, l.sent);
        const double n = static_cast<double>(l.sent);
        // Both shares are of the frames sent, so the intact share also counts the frames that lost
        // their length against the channel.
        std::fprintf(out, "             %-8zu %8llu %8llu  %.4f [%.4f, %.4f]   %.4f\n", l.length,
                     static_cast<unsigned long long>(l.sent),
                     static_cast<unsigned long long>(l.kept), static_cast<double>(l.kept) / n,
                     in.low, in.high, static_cast<double>(l.intact) / n);
    }
}

} // namespace

// Lengths of 100 and 105 bytes give "100, 105"; no lengths give an empty text.
std::string length_list(const std::vector<LengthErrors> &lengths) {
    std::string text;
    for (const auto &l : lengths)
        text += (text.empty() ? "" : ", ") + std::to_string(l.length);
    return text;
}

// Tells the user which lengths a replay can answer from captured frames and which it has to
// estimate. For an HDLC capture it also warns when the lengths that the Reed-Solomon modules would
// send are not among those captured.
void print_prediction_source(std::FILE *out, const CaptureChannel &channel) {
    const Capture &c = channel.capture;
    if (!c.have_sent) {
        std::fprintf(out, "prediction   from the model above (no frames sent given: the frames "
                          "lost are not counted)\n");
        return;
    }
    std::fprintf(out,
                 "prediction   simulate --replay and advise --capture give a coded frame of a "
                 "length held here\n             (%s bytes) the fate of a captured frame of "
                 "that length: lost, or its errors;\n             other lengths get the "
                 "capture's error sequence and a loss per %s byte\n",
                 length_list(c.by_length).c_str(),
                 channel.framing == Framing::Hdlc ? "line" : "KISS");
    // The lengths the Reed-Solomon modules code the first length sent to.
    const int length = static_cast<int>(c.reference.size());
    std::string missing;
    // Out of 15 nibbles, t = 1 leaves 13 for data and t = 2 leaves 11, so each code makes a longer
    // frame of its own from the same input.
    for (int t : {1, 2}) {
        CodeShape shape;
        shape.kind = CodeShape::Kind::ReedSolomon;
        shape.rs_t = t;
        shape.rs_data_nibbles = 15 - 2 * t;
        const auto coded = coded_length(shape, length);
        bool held = false;
        // A length counts as held only if at least one of its frames kept its length; otherwise
        // there are no captured errors to give to a coded frame.
        for (const auto &l : c.by_length)
            held = held || (coded && l.length == static_cast<size_t>(*coded) && l.kept > 0);
        if (coded && !held)
            missing += (missing.empty() ? "" : " and ") + std::to_string(*coded);
    }
    // Raw framing gets no warning, because the estimate is called optimistic for HDLC alone.
    if (!missing.empty() && channel.framing == Framing::Hdlc)
        std::fprintf(out,
                     "warning      no frames of %s bytes, what the 15/1 and 15/2 codes make of "
                     "%d-byte frames:\n             over an HDLC modem a loss per byte is "
                     "optimistic for them; capture with\n             kisslab gen FILE --sent "
                     "SENT --coded-lengths --length %d ...\n",
                     missing.c_str(), length, length);
}

// Frames that lost their length are missing from the errors fitted, so the model, which makes
// its own framing losses from the line errors, keeps more frames than the capture did. The
// share it misses is put down to a loss per line byte: (kept / kept by the model)^(1 / bytes).
double hdlc_extra_loss(const CaptureChannel &channel, const ChannelParams &model,
                       double *kept_by_model = nullptr) {
    const Capture &c = channel.capture;
    PointSetup setup;
    // Works on a copy with its own losses and replayed frames taken out, so that the simulation
    // shows only the frames that line errors cost by themselves. A loss left in would be counted
    // twice.
    setup.channel = model;
    setup.channel.loss_per_byte = 0;
    setup.channel.frames = nullptr; // the line model itself, not the frames replayed
    setup.framing = Framing::Hdlc;
    setup.length = static_cast<int>(c.reference.size());
    // A fixed number of frames and a fixed seed make the same capture give the same figure every
    // time.
    setup.limits.frames = 20000;
    setup.seed = 12345;
    const PointResult r = run_point(setup);
    // With no usable simulation no extra loss is claimed, and kept_by_model is left as the caller
    // had it.
    if (!r.error.empty() || r.frames == 0)
        return 0;
    // The residual bits over the bits of one frame are taken as the number of frames that kept
    // their length. With 100-byte frames, 15,200,000 bits are 19,000 frames, or 0.95 of 20,000.
    const double kept_model =
        static_cast<double>(r.residual_bits) / (8.0 * setup.length) / static_cast<double>(r.frames);
    // Stored before the early return below, so the report can show the model's share even when no
    // extra loss is found.
    if (kept_by_model != nullptr)
        *kept_by_model = kept_model;
    const double kept = channel.fitted_kept;
    // If the model already loses as many frames as the capture did, there is nothing left to
    // explain. A kept share of zero is left out as well, since the formula would turn it into
    // certain loss of every byte.
    if (kept_model <= kept || kept <= 0)
        return 0;
    // Bytes on the line, not in the frame, as the loss is applied per line byte.
    const double line_bytes = static_cast<double>(r.channel_bits) / 8.0 / r.frames;
    // With 0.81 kept in the capture, 0.90 by the model and 100 line bytes, the ratio is 0.9 and
    // the loss per byte 1 - 0.9^0.01, about 0.00105. Over 100 bytes that loses the missing tenth
    // again.
    return 1 - std::pow(kept / kept_model, 1 / line_bytes);
}

// Builds a channel that replays the capture itself instead of the model fitted to it. The error
// sequence and the frames sit behind shared pointers to constant data, so copies of the parameters
// for many points share them.
ChannelParams replay_channel(const CaptureSource &source, const CaptureChannel &channel) {
    ChannelParams p;
    p.kind = ChannelKind::Replay;
    const ErrorBits &fitted = channel.fitted();
    p.trace = std::make_shared<const ErrorBits>(fitted);
    // The overall error rate of the sequence; an empty one gives 0 instead of a division by zero.
    p.p = fitted.empty()
              ? 0
              : static_cast<double>(channel.fitted_errors) / static_cast<double>(fitted.size());
    // The paths are kept so that reproduce_command can print --replay and --sent.
    p.replay_capture = source.path;
    p.replay_sent = source.sent_path;
    if (channel.capture.have_sent) {
        p.frames = std::make_shared<const FrameReplay>(channel.capture.by_length);
        // The trace and p must be set before this call, because hdlc_extra_loss simulates the
        // channel as filled in so far. The loss is therefore measured against the replayed errors
        // and can differ from the one fit_capture found with the fitted model.
        p.loss_per_byte = channel.framing == Framing::Hdlc ? hdlc_extra_loss(channel, p)
                                                           : channel.loss.loss_per_byte;
    }
    return p;
}

// Turns the model choice into parameters a simulation can run. Without the frames sent the length
// loss was never measured, so a channel with one state leaves it out. Valid once fit_capture has
// made its choice.
ChannelParams CaptureChannel::channel() const {
    ChannelParams p;
    if (choice.two_states) {
        p = fit.params;
    } else {
        p.kind = ChannelKind::BinarySymmetric;
        p.p = choice.p;
    }
    if (capture.have_sent)
        p.loss_per_byte = loss.loss_per_byte;
    return p;
}

// Reads the frames, measures the losses, picks the bits to fit and chooses the model. False means
// that nothing could be fitted and `error` says why. True still leaves two cases to the caller:
// fit.interrupted, with `error` set and the estimate unfinished, and fitted_errors of 0, with no
// model at all.
bool fit_capture(const CaptureSource &source, CaptureChannel &channel, std::string &error) {
    // Starts from a fresh object, so results of an earlier capture cannot mix with this one.
    channel = CaptureChannel{};
    channel.framing = source.framing;
    FrameStore sent;
    if (!source.sent_path.empty()) {
        if (!read_kiss_frames(source.sent_path, sent, error, source.max_capture, -1,
                              &channel.capture.interrupted))
            return false;
        if (sent.empty()) {
            error = source.sent_path + " holds no frame";
            return false;
        }
    }
    // With a null pointer the reference frame has to come from the capture itself.
    if (!read_capture(source.path, source.kiss_port, channel.capture, error, source.max_capture,
                      source.sent_path.empty() ? nullptr : &sent))
        return false;
    // The frames sent can take much memory and are not needed any more; they are released before
    // the long fit.
    sent = FrameStore{};
    const Capture &c = channel.capture;
    // Without the frames sent, a frame seen once cannot be told from a stray one. Two intact
    // arrivals are the least that make it the reference.
    if (!c.have_sent && c.reference_count < 2) {
        error = source.path + ": no frame arrives twice with a good FCS; a capture for fitting "
                              "holds one test frame repeated (or give the frames sent, --sent)";
        return false;
    }
    if (c.compared < 2) {
        error = source.path + ": " + std::to_string(c.compared) +
                " frame(s) arrived with the length sent: nothing to fit";
        return false;
    }
    channel.loss = loss_shares(c);
    // The share over all lengths, replaced below when just one length is fitted.
    channel.fitted_kept = channel.loss.kept;
    // Zero bits per frame marks compared frames of mixed lengths. Undoing NRZI needs to know where
    // each frame starts in the error sequence, which takes a single length.
    if (source.framing == Framing::Hdlc && c.compared_bits_per_frame == 0) {
        // Several lengths: the model is fitted to the frames of the first one sent.
        if (!c.have_sent || c.by_length.empty() || c.by_length.front().kept < 2) {
            error = source.path + ": the frames compared differ in length; an HDLC fit needs "
                                  "one frame length (or the frames sent, --sent, and two frames "
                                  "of the first length sent)";
            return false;
        }
        // The kept share has to be that of the same length, since hdlc_extra_loss compares it with
        // a model run at one length. If 90 of 100 short frames and 60 of 100 long ones kept
        // theirs, the overall 0.75 would fit neither.
        channel.one_length_fitted = true;
        channel.fitted_kept = static_cast<double>(c.by_length.front().kept) /
                              static_cast<double>(c.by_length.front().sent);
    }
    const LengthErrors *first = channel.one_length_fitted ? &c.by_length.front() : nullptr;
    const ErrorBits &data = first != nullptr ? first->errors : c.errors;
    // Frames serve as batches for the error rate, so their size in bits is needed: 800 for a
    // 100-byte frame. In a raw capture of mixed lengths the reference's size stands in for all of
    // them.
    const uint64_t frame_bits = first != nullptr                ? first->length * 8
                                : c.compared_bits_per_frame > 0 ? c.compared_bits_per_frame
                                                                : c.reference.size() * 8;
    channel.rate = error_rate(data, frame_bits);
    // In NRZI a wrong line bit damages two neighbouring data bits. Fitted to data bits,
    // independent line errors would look like short bursts, so the fit uses the line errors behind
    // them.
    if (source.framing == Framing::Hdlc)
        channel.line = nrzi_line_errors(data, frame_bits);
    // Has to come after channel.line is filled, because for HDLC the line errors are the ones
    // fitted.
    const ErrorBits &fitted = channel.fitted();
    channel.fitted_errors = fitted.count();
    // Without an error there is no likelihood worth comparing; fit and choice keep their defaults,
    // and callers check fitted_errors before they use them.
    if (channel.fitted_errors > 0) {
        channel.fit = fit_gilbert_elliott(fitted, source.guard);
        channel.choice = choose_model(fitted.size(), channel.fitted_errors, channel.fit);
    }
    // Still a success, so that the report can show the last estimate. Callers that must not build
    // on it look at fit.interrupted.
    if (channel.fit.interrupted) {
        error = "interrupted while fitting " + source.path + " after " +
                std::to_string(channel.fit.iterations) + " iterations";
        return true;
    }
    if (source.framing == Framing::Hdlc && c.have_sent && channel.fitted_errors > 0) {
        // The KISS-stream figure means nothing on this line.
        channel.loss.loss_per_byte =
            hdlc_extra_loss(channel, channel.channel(), &channel.model_kept);
    }
    return true;
}

// Prints the report from top to bottom: what arrived, the error rate, the chosen model, the same
// model as a command option, and the check of the model against the capture. It expects a result
// of fit_capture with at least one error; the model lines mean nothing otherwise.
void print_capture_fit(std::FILE *out, const CaptureSource &source, const CaptureChannel &channel) {
    const Capture &c = channel.capture;
    if (c.have_sent) {
        std::fprintf(out,
                     "capture      %s: %llu frames received; %llu sent (%s), %s bytes, "
                     "%llu received intact\n",
                     source.path.c_str(), static_cast<unsigned long long>(c.frame_count),
                     static_cast<unsigned long long>(c.sent), source.sent_path.c_str(),
                     length_list(c.by_length).c_str(),
                     static_cast<unsigned long long>(c.reference_count));
        const LossShares &l = channel.loss;
        std::fprintf(out, "frames sent  %-30s %8s  %s\n", "", "count",
                     "share of those sent [95% CI]");
        print_share(out, "arrived with their length", c.compared, l.kept, l.kept_ci);
        print_share(out, "frames of another length", c.other_length, l.other, l.other_ci);
        print_share(out, "missing", c.missing, l.missing, l.missing_ci);
        // Frames cannot outnumber those sent unless some were split: 95 kept and 8 of another
        // length make 103 pieces for 100 sent. The minimum in the last argument keeps the unsigned
        // subtraction from wrapping around.
        if (c.compared + c.other_length > c.sent)
            std::fprintf(out,
                         "             %llu frames of another length arrived for the %llu sent "
                         "frames that lost theirs: the framing split or merged frames, so that "
                         "share counts pieces, not frames sent, and missing is a lower bound\n",
                         static_cast<unsigned long long>(c.other_length),
                         static_cast<unsigned long long>(c.sent - std::min(c.compared, c.sent)));
        // With a single length the table would repeat the totals above.
        if (c.by_length.size() > 1)
            print_lengths(out, c);
        if (channel.framing == Framing::Raw)
            std::fprintf(out,
                         "             length lost per byte of the KISS stream: %.4g (%.1f bytes "
                         "a frame)\n",
                         l.loss_per_byte, c.sent_line_bytes);
        else if (channel.model_kept > 0)
            std::fprintf(out,
                         "             the line model keeps the length of %.4f of the frames; "
                         "the rest lost per line byte: %.4g\n",
                         channel.model_kept, l.loss_per_byte);
    } else {
        std::fprintf(out,
                     "capture      %s: %llu frames; reference frame of %zu bytes seen intact %llu "
                     "times%s\n",
                     source.path.c_str(), static_cast<unsigned long long>(c.frame_count),
                     c.reference.size(), static_cast<unsigned long long>(c.reference_count),
                     c.has_fcs ? ", its FCS good" : " (no FCS on a KISS port)");
        std::fprintf(out,
                     "             %llu frames of its length compared, %llu of other lengths left "
                     "out (give the frames sent, --sent, to count what was lost)\n",
                     static_cast<unsigned long long>(c.compared),
                     static_cast<unsigned long long>(c.other_length));
    }
    // Must pick the same bits as fit_capture did, because the counts printed here stand beside the
    // rate computed from them.
    const ErrorBits &data = channel.one_length_fitted ? c.by_length.front().errors : c.errors;
    std::fprintf(
        out,
        "bit errors   %llu of %llu data bits%s: p = %.4g, 95%% interval [%.4g, %.4g] "
        "(frames as batches)\n",
        static_cast<unsigned long long>(data.count()), static_cast<unsigned long long>(data.size()),
        channel.one_length_fitted
            ? (" of the " + std::to_string(c.by_length.front().length) + "-byte frames").c_str()
            : "",
        channel.rate.p, channel.rate.interval.low, channel.rate.interval.high);
    const char *level = channel.framing == Framing::Hdlc ? "line" : "data";
    const ErrorBits &fitted = channel.fitted();
    if (channel.framing == Framing::Hdlc)
        std::fprintf(out, "line errors  %llu of %llu line bits behind them (NRZI undone)\n",
                     static_cast<unsigned long long>(channel.fitted_errors),
                     static_cast<unsigned long long>(fitted.size()));
    const GilbertElliottFit &f = channel.fit;
    const ModelChoice &m = channel.choice;
    // The lower BIC wins. It charges the two-state model for its extra parameters, so a slightly
    // better likelihood alone does not make a burst channel.
    std::fprintf(out,
                 "model        %s, chosen by BIC on the %s bits (one state %.1f, two states "
                 "%.1f%s)\n",
                 m.two_states ? "two states (Gilbert-Elliott)" : "one state (independent errors)",
                 level, m.bic_one, m.bic_two,
                 f.interrupted ? "; the two-state fit interrupted"
                 : f.converged ? ""
                               : "; the two-state fit did not converge");
    ChannelParams chosen = channel.channel();
    if (!m.two_states) {
        std::fprintf(out, "             error probability %.4g\n", m.p);
    } else {
        // The simple intervals come first and stay unless likelihood_intervals succeeds. An
        // interrupted fit is not at a maximum of the likelihood, so its curvature is not used. The
        // note printed below tells which kind the reader sees.
        FitIntervals in = fit_intervals(f);
        const bool curvature = !f.interrupted && likelihood_intervals(fitted, f, in);
        const ChannelParams &p = f.params;
        std::fprintf(out, "             Baum-Welch, %d iterations%s, log-likelihood %.1f\n",
                     f.iterations,
                     f.interrupted ? " (interrupted: the last complete one)"
                     : f.converged ? ""
                                   : " (NOT converged)",
                     f.log_likelihood);
        std::fprintf(out, "             good state: error probability %.4g [%.4g, %.4g]\n",
                     p.p_good, in.p_good.low, in.p_good.high);
        std::fprintf(out, "             bad state:  error probability %.4g [%.4g, %.4g]\n", p.p_bad,
                     in.p_bad.low, in.p_bad.high);
        std::fprintf(
            out,
            "             mean burst %.4g bits [%.4g, %.4g], mean gap %.4g bits [%.4g, %.4g]\n",
            p.mean_burst(), in.burst.low, in.burst.high, p.mean_gap(), in.gap.low, in.gap.high);
        if (curvature)
            std::fprintf(out, "             (95 %% intervals from the curvature of the "
                              "log-likelihood, which carries the doubt about the states)\n");
        else
            std::fprintf(out, "             (approximate intervals from the fit's expected counts: "
                              "they leave out\n             the doubt about which state a bit "
                              "was in, most of the good state's)\n");
    }
    std::string option;
    // The buffer holds the complete option, or its last piece, when it is appended after the
    // branches.
    char buf[256];
    // --bsc has no place for a length loss, so it is used only when there is none.
    if (chosen.kind == ChannelKind::BinarySymmetric && chosen.loss_per_byte <= 0) {
        std::snprintf(buf, sizeof buf, "--bsc %.4g", chosen.p);
    } else if (chosen.kind == ChannelKind::BinarySymmetric) {
        // One state with a length loss: the burst form with equal states carries the loss.
        std::snprintf(buf, sizeof buf, "--ge pg=%.4g,pb=%.4g,gb=0.5,bg=0.5,loss=%.4g", chosen.p,
                      chosen.p, chosen.loss_per_byte);
    } else {
        // Four digits keep the option short to type; a simulation run from it starts from these
        // rounded values, not from the exact fit.
        std::snprintf(buf, sizeof buf, "--ge pg=%.4g,pb=%.4g,burst=%.4g,gap=%.4g", chosen.p_good,
                      chosen.p_bad, chosen.mean_burst(), chosen.mean_gap());
        option = buf;
        if (chosen.loss_per_byte > 0) {
            std::snprintf(buf, sizeof buf, ",loss=%.4g", chosen.loss_per_byte);
            option += buf;
        }
        // The text is in `option` already. Without emptying the buffer, the append below would
        // print the whole option, or its loss, twice.
        buf[0] = '\0';
    }
    option += buf;
    // For HDLC the model describes line bits, so the option is right only together with that
    // framing.
    std::fprintf(out, "             as an option: %s%s\n", option.c_str(),
                 channel.framing == Framing::Hdlc ? " --framing hdlc" : "");
    // The check simulates several draws as long as the capture, so it is not started after an
    // interrupt. What was printed so far stays valid.
    if (f.interrupted || platform::interrupt_requested()) {
        std::fprintf(out, "check        left out: interrupted\n");
        return;
    }
    // Capture and model are counted with the same guard, as the burst lengths could not be
    // compared otherwise.
    const RunHistograms seen = run_histograms(fitted, source.guard);
    ChannelParams draw = chosen;
    // The fitted errors come from frames that kept their length, so the draws must not lose any
    // either.
    draw.loss_per_byte = 0;
    // Eight draws averaged smooth out the chance of a single one, and the fixed seed prints the
    // same check for the same capture.
    const RunHistograms model = model_histograms(draw, fitted.size(), source.guard, 8, 12345);
    // The draws may have been cut short, so their histograms are not shown as if they were
    // complete.
    if (platform::interrupt_requested()) {
        std::fprintf(out, "check        left out: interrupted\n");
        return;
    }
    std::fprintf(out,
                 "check        the %s errors beside the model (8 draws of their length, "
                 "averaged):\n",
                 level);
    print_histograms(out, "error-free runs", seen.gaps, model.gaps);
    char what[64];
    std::snprintf(what, sizeof what, "bursts (errors <=%d bits apart)", source.guard);
    print_histograms(out, what, seen.bursts, model.bursts);
    std::fprintf(out, "match        capture against the model (chi-square, bins pooled to 5 "
                      "expected):\n");
    print_match(out, "error-free runs", seen.gaps, model.gaps);
    print_match(out, "bursts", seen.bursts, model.bursts);
    print_prediction_source(out, channel);
}

namespace {

// Runs the fit and prints the report. The exit code tells success, a capture that gives no model,
// and an interruption apart.
int run_fit(const RunContext &, const FitOptions &options) {
    CaptureSource source;
    source.path = options.capture;
    source.kiss_port = options.kiss_port.value_or(-1);
    source.sent_path = options.sent;
    source.framing = options.framing;
    source.guard = options.guard;
    source.max_capture = options.max_capture;
    CaptureChannel channel;
    std::string error;
    if (!fit_capture(source, channel, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return channel.capture.interrupted ? EXIT_INTERRUPTED : EXIT_RUN_FAILURE;
    }
    // With no error seen, the upper end of the interval is all the capture tells about the
    // channel, so the message gives that in place of a model.
    if (channel.fitted_errors == 0) {
        std::fprintf(stderr,
                     "kisslab: %s: no bit error in the %llu frames compared (p below %.4g, 95 %%): "
                     "nothing to fit a model to\n",
                     options.capture.c_str(),
                     static_cast<unsigned long long>(channel.capture.compared),
                     channel.rate.interval.high);
        return EXIT_RUN_FAILURE;
    }
    print_capture_fit(stdout, source, channel);
    check_stream(stdout, "standard output");
    // Checked after the report is printed: the user keeps the partial result, and a script still
    // learns that it is partial.
    if (channel.fit.interrupted || platform::interrupt_requested()) {
        std::fprintf(stderr, "kisslab: interrupted while fitting %s\n", options.capture.c_str());
        return EXIT_INTERRUPTED;
    }
    return EXIT_OK;
}

} // namespace

void add_fit_command(CLI::App &app, CommandRun &run) {
    // Shared, because parsing and the run happen after this function has returned.
    auto options = std::make_shared<FitOptions>();
    auto *command =
        app.add_subcommand("fit", "Estimate the channel from a capture of one test frame repeated");
    add_path(command, "capture", options->capture, "KISS file of the frames a station received",
             "FILE")
        ->required();
    add_kiss_port(command, options->kiss_port, "The capture is standard KISS on this port");
    add_max_capture(command, options->max_capture);
    add_whole(command, "--guard", options->guard,
              "Errors at most this many bits apart belong to one burst, in the histogram (1 to "
              "100000)",
              1, 100000, WholeForm::Digits, "BITS")
        ->default_str(std::to_string(options->guard));
    add_path(command, "--sent", options->sent,
             "KISS file of the frames as sent (gen --sent): counts the frames lost or changed in "
             "length, and compares each frame with the one sent",
             "FILE");
    // An unknown word leaves the parser as a usage error. The text for the help is set apart from
    // the real default, which is the member's initial value, so the two must be changed together.
    add_read(command, "--framing",
             "The line the capture came over: raw, or hdlc (the errors are fitted on the NRZI "
             "line, for --framing hdlc)",
             "raw|hdlc",
             [options](const std::string &text, const std::string &what) {
                 if (!parse_framing(text, options->framing))
                     throw UsageError(what + ": raw or hdlc, not '" + text + "'");
             })
        ->default_str("raw");
    // No separate check is handed over: the options are judged one by one while parsing, and the
    // rest depends on the files that fit_capture reads.
    on_chosen<FitOptions>(command, run, options, run_fit);
}

} // namespace kf::lab
