// kisslab fit: the channel of a capture of one repeated frame: its bit error probability and a
// burst channel fitted to its error sequence, with the histograms that check the fit.
#include "lab/cli/command_fit.h"

#include "host_system.h"
#include "lab/cli/commands.h"
#include "lab/report/output_file.h"

#include <algorithm>
#include <cmath>

namespace kf::lab {
namespace {

struct FitOptions {
    std::string capture;
    std::optional<int> kiss_port;
    uint64_t max_capture = DEFAULT_CAPTURE_LIMIT; // bytes of frames the capture may hold
    int guard = 32; // errors at most this many bits apart belong to one burst
};

void print_histograms(std::FILE *out, const char *what, const std::vector<double> &seen,
                      const std::vector<double> &model) {
    std::fprintf(out, "  %-26s %10s %12s\n", what, "capture", "model");
    const size_t bins = std::max(seen.size(), model.size());
    for (size_t k = 0; k < bins; ++k) {
        const double s = k < seen.size() ? seen[k] : 0;
        const double m = k < model.size() ? model[k] : 0;
        if (s == 0 && m < 0.5)
            continue;
        const unsigned long long lo = 1ULL << k, hi = (1ULL << (k + 1)) - 1;
        char range[64];
        std::snprintf(range, sizeof range, "%llu..%llu bits", lo, hi);
        std::fprintf(out, "  %-26s %10.0f %12.1f\n", range, s, m);
    }
}

} // namespace

bool fit_capture(const std::string &path, int kiss_port, int guard, uint64_t max_bytes,
                 CaptureChannel &channel, std::string &error) {
    if (!read_capture(path, kiss_port, channel.capture, error, max_bytes))
        return false;
    const Capture &c = channel.capture;
    if (c.compared < 2 || c.reference_count < 2) {
        error = path + ": no frame repeats; a capture for fitting holds one test frame repeated";
        return false;
    }
    channel.rate = error_rate(c.errors, c.reference.size() * 8);
    channel.fit = fit_gilbert_elliott(c.errors, guard);
    if (channel.fit.interrupted)
        error = "interrupted while fitting " + path + " after " +
                std::to_string(channel.fit.iterations) + " iterations";
    return true;
}

void print_capture_fit(std::FILE *out, const std::string &path, const CaptureChannel &channel,
                       int guard) {
    const Capture &c = channel.capture;
    std::fprintf(out,
                 "capture      %s: %llu frames; reference frame of %zu bytes seen intact %llu "
                 "times%s\n",
                 path.c_str(), static_cast<unsigned long long>(c.frame_count), c.reference.size(),
                 static_cast<unsigned long long>(c.reference_count),
                 !c.has_fcs             ? " (no FCS on a KISS port)"
                 : c.reference_fcs_good ? ", its FCS good"
                                        : ", its FCS BAD: is one frame repeated?");
    std::fprintf(out,
                 "             %llu frames of its length compared, %llu of other lengths left "
                 "out\n",
                 static_cast<unsigned long long>(c.compared),
                 static_cast<unsigned long long>(c.other_length));
    std::fprintf(out,
                 "bit errors   %llu of %llu bits: p = %.4g, 95%% interval [%.4g, %.4g] (frames "
                 "as batches)\n",
                 static_cast<unsigned long long>(c.error_count),
                 static_cast<unsigned long long>(c.errors.size()), channel.rate.p,
                 channel.rate.interval.low, channel.rate.interval.high);
    if (c.error_count == 0) {
        std::fprintf(out, "burst model  none: no error to fit\n");
        return;
    }
    const GilbertElliottFit &f = channel.fit;
    const FitIntervals in = fit_intervals(f);
    const ChannelParams &p = f.params;
    std::fprintf(out,
                 "burst model  Gilbert-Elliott by Baum-Welch, %d iterations%s, log-likelihood "
                 "%.1f\n",
                 f.iterations,
                 f.interrupted ? " (interrupted: the last complete one)"
                 : f.converged ? ""
                               : " (not converged)",
                 f.log_likelihood);
    std::fprintf(out, "             good state: error probability %.4g [%.4g, %.4g]\n", p.p_good,
                 in.p_good.low, in.p_good.high);
    std::fprintf(out, "             bad state:  error probability %.4g [%.4g, %.4g]\n", p.p_bad,
                 in.p_bad.low, in.p_bad.high);
    std::fprintf(
        out, "             mean burst %.4g bits [%.4g, %.4g], mean gap %.4g bits [%.4g, %.4g]\n",
        p.mean_burst(), in.burst.low, in.burst.high, p.mean_gap(), in.gap.low, in.gap.high);
    std::fprintf(
        out,
        "             (approximate intervals from the fit's expected counts: they leave out the\n"
        "             doubt about which state a bit was in, most of the good state's)\n");
    std::fprintf(out, "             as an option: --ge pg=%.4g,pb=%.4g,burst=%.4g,gap=%.4g\n",
                 p.p_good, p.p_bad, p.mean_burst(), p.mean_gap());
    if (f.interrupted || platform::interrupt_requested()) {
        std::fprintf(out, "check        left out: interrupted\n");
        return;
    }
    const RunHistograms seen = run_histograms(c.errors, guard);
    const RunHistograms model = model_histograms(p, c.errors.size(), guard, 8, 12345);
    if (platform::interrupt_requested()) {
        std::fprintf(out, "check        left out: interrupted\n");
        return;
    }
    std::fprintf(out,
                 "check        the capture beside the model (8 draws of its length, averaged):\n");
    print_histograms(out, "error-free runs", seen.gaps, model.gaps);
    char what[64];
    std::snprintf(what, sizeof what, "bursts (errors <=%d bits apart)", guard);
    print_histograms(out, what, seen.bursts, model.bursts);
}

namespace {

int run_fit(const RunContext &, const FitOptions &options) {
    CaptureChannel channel;
    std::string error;
    if (!fit_capture(options.capture, options.kiss_port.value_or(-1), options.guard,
                     options.max_capture, channel, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return channel.capture.interrupted ? EXIT_INTERRUPTED : EXIT_RUN_FAILURE;
    }
    print_capture_fit(stdout, options.capture, channel, options.guard);
    check_stream(stdout, "standard output");
    if (channel.fit.interrupted || platform::interrupt_requested()) {
        std::fprintf(stderr, "kisslab: interrupted while fitting %s\n", options.capture.c_str());
        return EXIT_INTERRUPTED;
    }
    return EXIT_OK;
}

} // namespace

void add_fit_command(CLI::App &app, CommandRun &run) {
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
    on_chosen<FitOptions>(command, run, options, run_fit);
}

} // namespace kf::lab
