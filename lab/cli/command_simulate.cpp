// kisslab simulate: one point, reported in words or as JSON.
#include "lab/cli/command_fit.h"
#include "lab/cli/commands.h"
#include "lab/link/modules.h"
#include "lab/link/sweep.h"
#include "lab/report/output_file.h"
#include "lab/report/report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace kf::lab {

ChannelParams channel_from_options(const ChannelOptions &options) {
    const int given = (options.bsc ? 1 : 0) + (options.ebn0_db ? 1 : 0) + (options.ge ? 1 : 0) +
                      (options.modem ? 1 : 0);
    if (given != 1)
        throw UsageError(
            "give exactly one channel: --bsc P, --ebn0 DB, --ge PARAMS or --modem NAME --snr DB");
    if (options.snr_db.has_value() != options.modem.has_value())
        throw UsageError("--modem and --snr go together");
    ChannelParams params;
    if (options.modem) {
        params.kind = ChannelKind::Modem;
        params.modem = *options.modem;
        params.snr_db = *options.snr_db;
    } else if (options.bsc) {
        params.kind = ChannelKind::BinarySymmetric;
        params.p = *options.bsc;
    } else if (options.ebn0_db) {
        params.kind = ChannelKind::Awgn;
        params.ebn0_db = *options.ebn0_db;
    } else {
        params = *options.ge;
    }
    return params;
}

void check_framing(const FramingOptions &options) {
    if (options.deliver_partial && options.framing != Framing::Hdlc)
        throw UsageError("--deliver-partial needs --framing hdlc");
}

void check_modem_point(const PointSetup &setup, const FramingOptions &options) {
    if (setup.channel.kind != ChannelKind::Modem)
        return;
    if (options.framing != Framing::Raw || options.deliver_partial)
        throw UsageError("--framing: a modem brings its own framing (minimodem: the KISS stream "
                         "byte for byte; direwolf: HDLC)");
    if (setup.chain.meter)
        throw UsageError("a meter does not run over a modem channel");
}

int command_simulate(const RunContext &context, const SimulateOptions &options) {
    const ModuleSpec spec = parse_module_spec(options.module, "module");
    if (spec.depth && options.depth && *spec.depth != *options.depth)
        throw UsageError("two depths given: " + spec.text + " and --depth " +
                         std::to_string(*options.depth));
    const std::optional<int> depth = spec.depth ? spec.depth : options.depth;
    PointSetup setup;
    check_framing(options.framing);
    if (!options.channel.replay.empty()) {
        if (options.channel.bsc || options.channel.ebn0_db || options.channel.ge ||
            options.channel.modem)
            throw UsageError("give one channel: --replay or another");
        CaptureSource source;
        source.path = options.channel.replay;
        source.sent_path = options.channel.sent;
        source.framing = options.framing.framing;
        CaptureChannel fitted;
        std::string why;
        if (!fit_capture(source, fitted, why)) {
            std::fprintf(stderr, "kisslab: %s\n", why.c_str());
            return EXIT_RUN_FAILURE;
        }
        setup.channel = replay_channel(source, fitted);
    } else {
        if (!options.channel.sent.empty())
            throw UsageError("--sent goes with --replay");
        setup.channel = channel_from_options(options.channel);
    }
    setup.framing = options.framing.framing;
    setup.deliver_partial = options.framing.deliver_partial;
    std::string error;
    if (!resolve_chain(context.dist_dir, spec.chain, setup.chain, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return module_failure_code(spec.chain.substr(0, spec.chain.find('+')));
    }
    require_depth_field(setup.chain.codec.name, setup.chain.codec.has_depth, depth);
    if (depth && !depth_note(*depth).empty())
        std::fprintf(stderr, "kisslab: note: %s\n", depth_note(*depth).c_str());
    setup.depth = depth.value_or(-1);
    check_modem_point(setup, options.framing);
    setup.length = options.length;
    setup.limits = options.limits;
    setup.seed = seed_for_point(options.seed, setup.chain.name(), setup.channel, setup.length,
                                setup.chain.codec.has_depth ? std::max(setup.depth, 0) : -1);

    SweepOptions run;
    run.jobs = 1;
    const SweepOutcome outcome = run_sweep({setup}, run);
    const PointResult &result = outcome.results[0];
    if (!result.error.empty()) {
        std::fprintf(stderr, "kisslab: %s\n", result.error.c_str());
        return EXIT_RUN_FAILURE;
    }
    ReportRow row = make_row(setup, result);
    row.command = reproduce_command(context, spec.chain, setup, options.seed, result.frames);
    if (options.json) {
        nlohmann::ordered_json out;
        out["kisslab_version"] = context.version;
        out["command_line"] = context.argv;
        out["seed"] = options.seed;
        out["interrupted"] = result.interrupted;
        out["point"] = nlohmann::ordered_json::parse(row_json(row));
        write_stream(stdout, out.dump() + "\n", "standard output");
    } else {
        print_point(stdout, row, setup.chain);
        std::printf("reproduce    %s\n", row.command.c_str());
        if (result.interrupted)
            std::printf("interrupted  after %llu frames; the counts above are of those frames\n",
                        static_cast<unsigned long long>(result.frames));
    }
    check_stream(stdout, "standard output");
    return result.interrupted || outcome.interrupted ? EXIT_INTERRUPTED : EXIT_OK;
}

} // namespace kf::lab
