// kisslab advise: every coding module, and every depth of those with a depth field, on one
// channel; ranked by goodput, with the depth to type.
#include "advise.h"
#include "command_fit.h"
#include "commands.h"
#include "grid.h"

#include <cstdio>

namespace kf::lab {

// The channel comes from the options or from a fit to a capture, and the whole grid runs on that
// one channel. Returns 2 for options or a capture that cannot be used, 1 when no row could be
// ranked, otherwise 0.
int command_advise(const std::string &dist_dir, const AdviseOptions &options) {
    std::string error;
    ChannelParams channel;
    GridSetup grid;
    if (!framing_from_options(options.framing, grid.framing, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return 2;
    }
    if (!options.capture.empty()) {
        // The optionals are tested for presence, not value, so --bsc 0 beside --capture is refused
        // too.
        if (options.channel.bsc || options.channel.ebn0_db || !options.channel.ge.empty()) {
            std::fprintf(stderr, "kisslab: give a channel or --capture, not both\n");
            return 2;
        }
        CaptureChannel fitted;
        if (!fit_capture(options.capture, options.kiss_port, 32, fitted, error)) {
            std::fprintf(stderr, "kisslab: %s\n", error.c_str());
            return 2;
        }
        // A capture without errors gives no error rate or burst pattern to fit, so it ends here
        // rather than as a perfect channel.
        if (fitted.capture.error_count == 0) {
            std::fprintf(stderr, "kisslab: %s holds no bit error: nothing to fit a channel to\n",
                         options.capture.c_str());
            return 2;
        }
        channel = fitted.fit.params;
        std::printf("channel fitted to %s: %s (bit error probability %.4g)\n",
                    options.capture.c_str(), channel.label().c_str(), fitted.rate.p);
    } else if (!channel_from_options(options.channel, channel, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return 2;
    }
    const std::vector<GridChain> chains = coding_modules(dist_dir, advice_depths());
    // With one length and one channel, the grid has exactly one point for each entry of chains.
    grid.lengths = {options.length};
    grid.deliver_partial = options.framing.deliver_partial;
    grid.limits = options.limits;
    grid.seed = options.seed;
    grid.jobs = options.jobs;
    grid.time_budget = options.time_budget;
    const std::vector<ReportRow> rows = run_grid(grid_points(chains, {channel}, grid), grid);
    // A failed point is reported but does not stop the command; its row still goes to rank_advice
    // with the others.
    for (const auto &row : rows)
        if (!row.result.error.empty())
            std::fprintf(stderr, "kisslab: %s: %s\n", row.series().c_str(),
                         row.result.error.c_str());
    const Advice advice = rank_advice(rows);
    std::string over = channel.label();
    if (grid.framing != Framing::Raw)
        over += " with " + std::string(framing_name(grid.framing)) + " framing";
    print_advice(stdout, advice, over);
    // The advice is printed even when nothing was ranked; only the exit code tells the two cases
    // apart.
    return advice.ranked.empty() ? 1 : 0;
}

} // namespace kf::lab
