// kisslab advise: every coding module, and every depth of those with a depth field, on one
// channel; ranked by goodput, with the depth to type.
#include "lab/cli/command_fit.h"
#include "lab/cli/commands.h"
#include "lab/link/advise.h"
#include "lab/link/grid.h"
#include "lab/report/output_file.h"

#include <cstdio>

namespace kf::lab {
namespace {

struct AdviseOptions {
    ChannelOptions channel;
    std::string capture;                          // fit the channel to this capture instead
    std::optional<int> kiss_port;                 // of the capture
    uint64_t max_capture = DEFAULT_CAPTURE_LIMIT; // bytes of frames the capture may hold
    FramingOptions framing;
    int length = 100;
    uint64_t seed = 1;
    Limits limits{200000, 2000, 0};
    double time_budget = 0;
    unsigned jobs = 0;
};

void check_advise(const AdviseOptions &options) {
    check_framing(options.framing);
    if (options.capture.empty())
        channel_from_options(options.channel);
    else if (options.channel.bsc || options.channel.ebn0_db || options.channel.ge)
        throw UsageError("give a channel or --capture, not both");
}

int run_advise(const RunContext &context, const AdviseOptions &options) {
    std::string error;
    ChannelParams channel;
    GridSetup grid;
    grid.framing = options.framing.framing;
    if (!options.capture.empty()) {
        CaptureChannel fitted;
        if (!fit_capture(options.capture, options.kiss_port.value_or(-1), 32, options.max_capture,
                         fitted, error)) {
            std::fprintf(stderr, "kisslab: %s\n", error.c_str());
            return fitted.capture.interrupted ? EXIT_INTERRUPTED : EXIT_RUN_FAILURE;
        }
        if (fitted.fit.interrupted) {
            std::fprintf(stderr, "kisslab: %s; no point ran\n", error.c_str());
            return EXIT_INTERRUPTED;
        }
        if (fitted.capture.error_count == 0) {
            std::fprintf(stderr, "kisslab: %s holds no bit error: nothing to fit a channel to\n",
                         options.capture.c_str());
            return EXIT_RUN_FAILURE;
        }
        channel = fitted.fit.params;
        std::printf("channel fitted to %s: %s (bit error probability %.4g)\n",
                    options.capture.c_str(), channel.label().c_str(), fitted.rate.p);
    } else {
        channel = channel_from_options(options.channel);
    }
    const std::vector<GridChain> chains = coding_modules(context.dist_dir, advice_depths());
    if (chains.size() < 2) {
        std::fprintf(stderr, "kisslab: no coding module is built in %s\n",
                     context.dist_dir.c_str());
        return EXIT_RUN_FAILURE;
    }
    grid.lengths = {options.length};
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
    const Advice advice = rank_advice(rows);
    std::string over = channel.label();
    if (grid.framing != Framing::Raw)
        over += " with " + std::string(framing_name(grid.framing)) + " framing";
    if (interrupted)
        std::printf("interrupted: the advice rests on the %zu points that finished\n", rows.size());
    print_advice(stdout, advice, over);
    check_stream(stdout, "standard output");
    if (interrupted)
        return EXIT_INTERRUPTED;
    return advice.ranked.empty() || !advice.delivered ? EXIT_RUN_FAILURE : EXIT_OK;
}

} // namespace

void add_advise_command(CLI::App &app, CommandRun &run) {
    auto options = std::make_shared<AdviseOptions>();
    auto *command = app.add_subcommand(
        "advise", "Rank every coding module and depth by goodput on one channel");
    add_channel(command, options->channel);
    add_path(command, "--capture", options->capture,
             "Fit the channel to this capture of one frame repeated (see fit) instead", "FILE");
    add_kiss_port(command, options->kiss_port, "The capture is standard KISS on this port");
    add_max_capture(command, options->max_capture);
    add_framing(command, options->framing);
    add_length(command, options->length);
    add_seed(command, options->seed, "Seed of the run");
    add_limits(command, options->limits);
    add_workers(command, options->time_budget, options->jobs,
                "Seconds for all points: points still running then are cut short (0: none)");
    on_chosen<AdviseOptions>(command, run, options, run_advise, check_advise);
}

} // namespace kf::lab
