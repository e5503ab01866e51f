// kisslab advise: every coding module, and every depth of those with a depth field, on one
// channel; ranked by the operator's goal, with the depth to type.
#include "lab/cli/command_fit.h"
#include "lab/cli/commands.h"
#include "lab/link/advise.h"
#include "lab/link/grid.h"
#include "lab/link/theory.h"
#include "lab/report/output_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kf::lab {
namespace {

// The channel comes either from `channel` or from `capture`; check_advise refuses both together.
struct AdviseOptions {
    ChannelOptions channel;
    std::string capture;                          // fit the channel to this capture instead
    std::optional<int> kiss_port;                 // of the capture
    uint64_t max_capture = DEFAULT_CAPTURE_LIMIT; // bytes of frames the capture may hold
    std::string sent;                             // the frames sent for the capture
    AdviceGoal goal = AdviceGoal::Delivery;
    FramingOptions framing;
    int length = 100;
    // A typed 100 looks the same as the default 100, so a callback on the option records that it
    // was given. Otherwise a capture's own frame length would override what the user asked for.
    bool length_given = false;
    uint64_t seed = 1;
    Limits limits{200000, 2000, 0};
    double time_budget = 0;
    unsigned jobs = 0;
};

// Turns down contradictory or unworkable options with a UsageError, apart from the run itself, so
// that the mistake shows before a capture is read or a point is simulated.
void check_advise(const AdviseOptions &options) {
    check_framing(options.framing);
    if (options.capture.empty()) {
        if (options.channel.modem)
            throw UsageError("advise runs every module at every depth, too long over a real "
                             "modem: capture it (gen --modem ... --sent) and give --capture, or "
                             "measure with sweep --modem");
        // The result is dropped, as run_advise builds the channel again; the call is here for the
        // errors it may throw.
        channel_from_options(options.channel);
    } else if (options.channel.bsc || options.channel.ebn0_db || options.channel.ge ||
               options.channel.modem) {
        throw UsageError("give a channel or --capture, not both");
    }
}

// Settles on one channel, from the options or from a capture, runs every chain on it at one frame
// length, and ranks the rows. The advice goes to standard output and failures to standard error,
// while the exit code tells an interruption, a failed run and usable advice apart.
int run_advise(const RunContext &context, const AdviseOptions &options) {
    std::string error;
    ChannelParams channel;
    GridSetup grid;
    int length = options.length;
    grid.framing = options.framing.framing;
    if (!options.capture.empty()) {
        CaptureSource source;
        source.path = options.capture;
        // -1 stands for a capture that is not read as standard KISS on a port.
        source.kiss_port = options.kiss_port.value_or(-1);
        source.sent_path = options.sent;
        source.framing = options.framing.framing;
        source.max_capture = options.max_capture;
        CaptureChannel fitted;
        if (!fit_capture(source, fitted, error)) {
            std::fprintf(stderr, "kisslab: %s\n", error.c_str());
            return fitted.capture.interrupted ? EXIT_INTERRUPTED : EXIT_RUN_FAILURE;
        }
        // An interrupted fit comes back as a success with `error` set, so it needs a check of its
        // own. Without it the grid would run on a half-finished estimate.
        if (fitted.fit.interrupted) {
            std::fprintf(stderr, "kisslab: %s; no point ran\n", error.c_str());
            return EXIT_INTERRUPTED;
        }
        // With no errors fit_capture leaves the fit and the model choice at their defaults, so
        // fitted.channel() would describe nothing that was measured.
        if (fitted.fitted_errors == 0) {
            std::fprintf(stderr, "kisslab: %s holds no bit error: nothing to fit a channel to\n",
                         options.capture.c_str());
            return EXIT_RUN_FAILURE;
        }
        // This model is what the line below prints. If the frames sent are known, it is replaced
        // by the replay before any point runs.
        channel = fitted.channel();
        // The capture's own frames tell the length, FCS included (a KISS port's frames lack it).
        const int capture_length =
            static_cast<int>(fitted.capture.reference.size()) + (fitted.capture.has_fcs ? 0 : 2);
        if (!options.length_given)
            length = capture_length;
        std::printf("channel fitted to %s: %s (bit error probability %.4g), %d-byte frames%s\n",
                    options.capture.c_str(), channel.label().c_str(), fitted.rate.p, length,
                    options.length_given ? "" : " as in the capture");
        if (fitted.capture.have_sent) {
            // The frames sent tell what each length lost: coded frames of a length the capture
            // holds take their fates from its frames, the others its error sequence.
            channel = replay_channel(source, fitted);
            // Starts at the largest value so that the first length replaces it. The least-sampled
            // length sets the doubt to report: the standard error of a share is at most 0.5 /
            // sqrt(n), which is 0.05 for 100 frames.
            uint64_t fewest = ~uint64_t{0};
            for (const auto &l : fitted.capture.by_length)
                fewest = std::min(fewest, l.sent);
            std::printf("replayed     coded frames of the lengths the capture holds (%s bytes) "
                        "take the fates of its frames; a share rests on the capture's %llu or "
                        "more frames of its length, whose standard error (up to %.3f) the "
                        "intervals below leave out\n",
                        length_list(fitted.capture.by_length).c_str(),
                        static_cast<unsigned long long>(fewest),
                        0.5 / std::sqrt(static_cast<double>(fewest)));
        }
        // A replayed channel has the kind Replay, so this warning appears only when the advice
        // rests on the burst model itself, which is when no frames sent were given.
        if (channel.kind == ChannelKind::GilbertElliott && !fitted.fit.converged)
            std::printf("warning: the burst model did not converge in %d iterations; the advice "
                        "rests on its last estimate\n",
                        fitted.fit.iterations);
        if (!fitted.capture.have_sent && source.framing == Framing::Raw)
            std::printf("note: without the frames sent (--sent) the frames lost to their length "
                        "are not counted; the advice may be optimistic\n");
    } else {
        channel = channel_from_options(options.channel);
    }
    const std::vector<GridChain> chains = coding_modules(context.dist_dir, advice_depths());
    // A single chain counts as no coding module, since there would be nothing to rank it against.
    if (chains.size() < 2) {
        std::fprintf(stderr, "kisslab: no coding module is built in %s\n",
                     context.dist_dir.c_str());
        return EXIT_RUN_FAILURE;
    }
    // Set only for a replay with the frames sent. Looks up the coded length of each chain among
    // the captured ones, and names the modules that must fall back on the error sequence.
    if (channel.frames) {
        std::string missing;
        for (const auto &c : chains) {
            // Empty when there is no coded length for this shape and length; such a chain is not
            // listed.
            const auto coded = coded_length(c.chain.codec.shape, length);
            if (coded && !channel.frames->find(static_cast<size_t>(*coded)) &&
                missing.find(c.chain.name() + " ") == std::string::npos)
                missing += c.chain.name() + " (" + std::to_string(*coded) + " bytes) ";
        }
        // The text ends in a space after its last entry, which is why the format has none before
        // "from".
        if (!missing.empty())
            std::printf("note         not held in the capture: %sfrom its error sequence and a "
                        "loss per byte instead%s\n",
                        missing.c_str(),
                        grid.framing == Framing::Hdlc
                            ? ", optimistic over HDLC for longer frames (gen --coded-lengths "
                              "holds the Reed-Solomon ones)"
                            : "");
    }
    // With one length and one channel, the grid's points differ only in their chain, so the rows
    // compare directly.
    grid.lengths = {length};
    grid.deliver_partial = options.framing.deliver_partial;
    grid.limits = options.limits;
    grid.seed = options.seed;
    grid.jobs = options.jobs;
    grid.time_budget = options.time_budget;
    bool interrupted = false;
    const std::vector<ReportRow> rows =
        run_grid(grid_points(chains, {channel}, grid), grid, interrupted);
    // A point that failed is reported but does not end the command; the ranking still gets the
    // other rows.
    for (const auto &row : rows)
        if (!row.result.error.empty())
            std::fprintf(stderr, "kisslab: %s: %s\n", row.series().c_str(),
                         row.result.error.c_str());
    const Advice advice = rank_advice(rows, options.goal);
    // The framing is named beside the channel because the same channel can favour other modules
    // under another framing.
    std::string over = channel.label();
    if (grid.framing != Framing::Raw)
        over += " with " + std::string(framing_name(grid.framing)) + " framing";
    if (interrupted)
        std::printf("interrupted: the advice rests on the %zu points that finished\n", rows.size());
    print_advice(stdout, advice, over);
    check_stream(stdout, "standard output");
    // Comes before the verdict on the advice, so that an interrupted run reports itself as one
    // even when its partial ranking looks complete.
    if (interrupted)
        return EXIT_INTERRUPTED;
    // Advice with nothing ranked, or with nothing delivered, is printed but counts as a failed
    // run, so a script does not take it for a recommendation.
    return advice.ranked.empty() || !advice.delivered ? EXIT_RUN_FAILURE : EXIT_OK;
}

} // namespace

void add_advise_command(CLI::App &app, CommandRun &run) {
    // Shared ownership, because the parser fills these fields and runs the callbacks after this
    // function has returned. The lambdas below hold copies of the pointer and keep the options
    // alive.
    auto options = std::make_shared<AdviseOptions>();
    auto *command = app.add_subcommand(
        "advise", "Rank every coding module and depth by delivery or goodput on one channel");
    add_channel(command, options->channel);
    add_path(command, "--capture", options->capture,
             "Fit the channel to this capture of one frame repeated (see fit) instead", "FILE");
    add_kiss_port(command, options->kiss_port, "The capture is standard KISS on this port");
    add_max_capture(command, options->max_capture);
    add_framing(command, options->framing);
    add_length(command, options->length);
    // Runs for values given on the command line, not for the default.
    command->get_option("--length")->each([options](const std::string &) {
        options->length_given = true;
    });
    add_path(command, "--sent", options->sent,
             "With --capture: the frames sent for it (gen --sent), to count the frames lost",
             "FILE");
    // The text is translated while parsing, so an unknown goal ends as a usage error. default_str
    // sets what the help shows; the default itself is the member's initial value.
    add_read(command, "--goal",
             "What to rank by: delivery (frames intact, no retries: beacons, broadcasts) or "
             "goodput (payload per channel bit, every lost frame sent again)",
             "delivery|goodput",
             [options](const std::string &text, const std::string &what) {
                 if (!parse_advice_goal(text, options->goal))
                     throw UsageError(what + ": delivery or goodput, not '" + text + "'");
             })
        ->default_str("delivery");
    add_seed(command, options->seed, "Seed of the run");
    add_limits(command, options->limits);
    add_workers(command, options->time_budget, options->jobs,
                "Seconds for all points: points still running then are cut short (0: none)");
    on_chosen<AdviseOptions>(command, run, options, run_advise, check_advise);
}

} // namespace kf::lab
