// kisslab simulate: one point, reported in words or as JSON.
#include "lab/cli/command_fit.h"
#include "lab/cli/commands.h"
#include "lab/link/modules.h"
#include "lab/link/sweep.h"
#include "lab/report/output_file.h"
#include "lab/report/report.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace kf::lab {
namespace {

// Carries the simulate options from the parser through check_simulate to run_simulate, which turns
// them into a single PointSetup, runs it as a sweep of one point and prints the result. An unset
// depth differs from a depth of 0: the first means that none was asked for. The depth can also
// arrive inside the module text.
struct SimulateOptions {
    std::string module; // a chain, with "@DEPTH" or not
    ChannelOptions channel;
    FramingOptions framing;
    int length = 100;
    std::optional<int> depth;
    uint64_t seed = 1;
    Limits limits;
    bool json = false;
};

// Looks for options that contradict each other and reports them as UsageError, without touching a
// module or a capture.
void check_simulate(const SimulateOptions &options) {
    const ModuleSpec spec = parse_module_spec(options.module, "module");
    // Giving the same depth twice is accepted: NAME@8 with --depth 8 passes, with --depth 4 it
    // throws.
    if (spec.depth && options.depth && *spec.depth != *options.depth)
        throw UsageError("two depths given: " + spec.text + " and --depth " +
                         std::to_string(*options.depth));
    if (options.channel.replay.empty()) {
        if (!options.channel.sent.empty())
            throw UsageError("--sent goes with --replay");
        // The channel is dropped here; the call is made for the errors it raises, and run_simulate
        // builds the channel again.
        channel_from_options(options.channel);
    } else if (options.channel.bsc || options.channel.ebn0_db || options.channel.ge ||
               options.channel.modem) {
        throw UsageError("give one channel: --replay or another");
    }
    check_framing(options.framing);
}

int run_simulate(const RunContext &context, const SimulateOptions &options) {
    const ModuleSpec spec = parse_module_spec(options.module, "module");
    // The depth in the module text comes first; where both are given, check_simulate has required
    // them to be equal.
    const std::optional<int> depth = spec.depth ? spec.depth : options.depth;
    PointSetup setup;
    if (!options.channel.replay.empty()) {
        CaptureSource source;
        source.path = options.channel.replay;
        source.sent_path = options.channel.sent;
        source.framing = options.framing.framing;
        CaptureChannel fitted;
        std::string why;
        // A replay needs its capture fitted before there is a channel, so a capture that cannot be
        // used ends the run before any module is resolved.
        if (!fit_capture(source, fitted, why)) {
            std::fprintf(stderr, "kisslab: %s\n", why.c_str());
            return EXIT_RUN_FAILURE;
        }
        setup.channel = replay_channel(source, fitted);
    } else {
        setup.channel = channel_from_options(options.channel);
    }
    setup.framing = options.framing.framing;
    setup.deliver_partial = options.framing.deliver_partial;
    std::string error;
    if (!resolve_chain(context.dist_dir, spec.chain, setup.chain, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        // The exit code is looked up for the first module of the chain: "a+flipcount" gives "a".
        // Without a "+", find returns npos and substr keeps the whole text.
        return module_failure_code(spec.chain.substr(0, spec.chain.find('+')));
    }
    // Has to follow resolve_chain, which fills in whether the codec has a depth field.
    require_depth_field(setup.chain.codec.name, setup.chain.codec.has_depth, depth);
    if (depth && !depth_note(*depth).empty())
        std::fprintf(stderr, "kisslab: note: %s\n", depth_note(*depth).c_str());
    std::fflush(stderr); // shown before the run, also where standard error is buffered
    // -1 stands for no depth given, since 0 is a depth that can be asked for.
    setup.depth = depth.value_or(-1);
    check_modem_point(setup, options.framing);
    setup.length = options.length;
    setup.limits = options.limits;
    // For a codec with a depth field, no depth and depth 0 both enter the seed as 0 and so draw
    // the same random frames; depth 8 enters as 8. A codec without the field enters as -1.
    setup.seed = seed_for_point(options.seed, setup.chain.name(), setup.channel, setup.length,
                                setup.chain.codec.has_depth ? std::max(setup.depth, 0) : -1);

    SweepOptions run;
    run.jobs = 1;
    const SweepOutcome outcome = run_sweep({setup}, run);
    // One setup went in, so its result is the first entry.
    const PointResult &result = outcome.results[0];
    if (!result.error.empty()) {
        std::fprintf(stderr, "kisslab: %s\n", result.error.c_str());
        return EXIT_RUN_FAILURE;
    }
    ReportRow row = make_row(setup, result);
    // Passes the seed the user gave, not setup.seed: the repeated command derives the point's seed
    // again, and a derived seed would be derived twice.
    row.command = reproduce_command(context, spec.chain, setup, options.seed, result.frames);
    if (options.json) {
        nlohmann::ordered_json out;
        out["kisslab_version"] = context.version;
        out["command_line"] = context.argv;
        out["seed"] = options.seed;
        out["interrupted"] = result.interrupted;
        out["point"] = row_json(row);
        // dump() without an indent keeps the object on one line, so a reader can take the output
        // line by line.
        write_stream(stdout, out.dump() + "\n", "standard output");
    } else {
        print_point(stdout, row, setup.chain);
        if (setup.channel.frames && result.replayed_by_frame) {
            // The share is one of the capture's frames of that length: their number bounds
            // its precision, whatever the frames simulated.
            const LengthErrors *held =
                setup.channel.frames->find(static_cast<size_t>(result.coded_length));
            // An interrupted run can end with no frames; the test avoids dividing by zero.
            const double share =
                result.frames > 0 ? static_cast<double>(result.intact) / result.frames : 0;
            // The standard error of a share p among n frames is sqrt(p(1-p)/n): an intact share of
            // 0.9 with 400 captured frames gives 0.0150. This relies on replayed_by_frame being
            // set only where find() has frames of the coded length.
            std::printf("replayed     each %d-byte coded frame took the fate of one of the "
                        "capture's %llu frames of that length (their own standard error: "
                        "%.4f)\n",
                        result.coded_length, static_cast<unsigned long long>(held->sent),
                        std::sqrt(share * (1 - share) / static_cast<double>(held->sent)));
        } else if (setup.channel.frames)
            std::printf("note         the capture holds no frame of the coded length (%d bytes): "
                        "its error sequence and a loss per byte stand in, optimistic over HDLC "
                        "for longer frames; capture with gen --coded-lengths --length %d\n",
                        result.coded_length, setup.length);
        std::printf("reproduce    %s\n", row.command.c_str());
        if (result.interrupted)
            std::printf("interrupted  after %llu frames; the counts above are of those frames\n",
                        static_cast<unsigned long long>(result.frames));
    }
    check_stream(stdout, "standard output");
    // Either flag is enough: the point may have been cut short, or the sweep around it.
    return result.interrupted || outcome.interrupted ? EXIT_INTERRUPTED : EXIT_OK;
}

} // namespace

void add_simulate_command(CLI::App &app, CommandRun &run) {
    // Shared because the parser keeps references to the fields and fills them after this function
    // has returned.
    auto options = std::make_shared<SimulateOptions>();
    auto *command =
        app.add_subcommand("simulate", "Two stations of one module with a channel between them");
    command
        ->add_option("module", options->module,
                     std::string(MODULE_HELP) +
                         "; MODULE+flipcount measures the bit error ratio after decoding; "
                         "NAME@DEPTH sets the depth")
        ->required()
        ->type_name("MODULE");
    add_channel(command, options->channel);
    add_framing(command, options->framing);
    add_path(command, "--replay", options->channel.replay,
             "Replay this capture's own errors (line errors with --framing hdlc) over the coded "
             "frames, with the length loss it shows when --sent gives the frames sent",
             "FILE");
    add_path(command, "--sent", options->channel.sent,
             "With --replay: the frames sent for the capture (gen --sent)", "FILE");
    add_length(command, options->length);
    add_depth(command, options->depth,
              "Interleaving depth (fecweave) (0 to 65535; 2 to 64 interleave)");
    add_seed(command, options->seed, "Seed of the random frames and channel");
    add_limits(command, options->limits);
    command->add_flag("--json", options->json, "Print the result as one JSON object");
    // check_simulate goes along as the check of the options, apart from the run itself.
    on_chosen<SimulateOptions>(command, run, options, run_simulate, check_simulate);
}

} // namespace kf::lab
