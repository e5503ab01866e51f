// kisslab advise: every coding module, and every depth of those with a depth field, on one
// channel; ranked by goodput, with the depth to type.
#include "lab/cli/command_fit.h"
#include "lab/cli/commands.h"
#include "lab/link/advise.h"
#include "lab/link/grid.h"
#include "lab/report/output_file.h"

#include <cstdio>

namespace kf::lab {

int command_advise(const RunContext &context, const AdviseOptions &options) {
    std::string error;
    ChannelParams channel;
    GridSetup grid;
    int length = options.length;
    check_framing(options.framing);
    grid.framing = options.framing.framing;
    if (!options.capture.empty()) {
        if (options.channel.bsc || options.channel.ebn0_db || options.channel.ge)
            throw UsageError("give a channel or --capture, not both");
        CaptureSource source;
        source.path = options.capture;
        source.kiss_port = options.kiss_port.value_or(-1);
        source.sent_path = options.sent;
        source.framing = options.framing.framing;
        CaptureChannel fitted;
        if (!fit_capture(source, fitted, error)) {
            std::fprintf(stderr, "kisslab: %s\n", error.c_str());
            return EXIT_RUN_FAILURE;
        }
        if (fitted.fitted_errors == 0) {
            std::fprintf(stderr, "kisslab: %s holds no bit error: nothing to fit a channel to\n",
                         options.capture.c_str());
            return EXIT_RUN_FAILURE;
        }
        channel = fitted.channel();
        // The capture's own frames tell the length, FCS included (a KISS port's frames lack it).
        const int capture_length =
            static_cast<int>(fitted.capture.reference.size()) + (fitted.capture.has_fcs ? 0 : 2);
        if (!options.length_given)
            length = capture_length;
        std::printf("channel fitted to %s: %s (bit error probability %.4g), %d-byte frames%s\n",
                    options.capture.c_str(), channel.label().c_str(), fitted.rate.p, length,
                    options.length_given ? "" : " as in the capture");
        if (channel.kind == ChannelKind::GilbertElliott && !fitted.fit.converged)
            std::printf("warning: the burst model did not converge in %d iterations; the advice "
                        "rests on its last estimate\n",
                        fitted.fit.iterations);
        if (!fitted.capture.have_sent && source.framing == Framing::Raw)
            std::printf("note: without the frames sent (--sent) the frames lost to their length "
                        "are not counted; the advice may be optimistic\n");
    } else {
        if (options.channel.modem)
            throw UsageError("advise runs every module at every depth, too long over a real "
                             "modem: capture it (gen --modem ... --sent) and give --capture, or "
                             "measure with sweep --modem");
        channel = channel_from_options(options.channel);
    }
    const std::vector<GridChain> chains = coding_modules(context.dist_dir, advice_depths());
    if (chains.size() < 2) {
        std::fprintf(stderr, "kisslab: no coding module is built in %s\n",
                     context.dist_dir.c_str());
        return EXIT_RUN_FAILURE;
    }
    grid.lengths = {length};
    grid.deliver_partial = options.framing.deliver_partial;
    grid.limits = options.limits;
    grid.seed = options.seed;
    grid.jobs = options.jobs;
    grid.time_budget = options.time_budget;
    bool interrupted = false;
    const std::vector<ReportRow> rows =
        run_grid(grid_points(chains, {channel}, grid), grid, interrupted);
    for (const auto &row : rows)
        if (!row.result.error.empty())
            std::fprintf(stderr, "kisslab: %s: %s\n", row.series().c_str(),
                         row.result.error.c_str());
    const Advice advice = rank_advice(rows, options.goal);
    std::string over = channel.label();
    if (grid.framing != Framing::Raw)
        over += " with " + std::string(framing_name(grid.framing)) + " framing";
    if (interrupted)
        std::printf("interrupted: the advice rests on the %zu points that finished\n", rows.size());
    print_advice(stdout, advice, over);
    check_stream(stdout, "standard output");
    if (interrupted)
        return EXIT_INTERRUPTED;
    return advice.ranked.empty() ? EXIT_RUN_FAILURE : EXIT_OK;
}

} // namespace kf::lab
