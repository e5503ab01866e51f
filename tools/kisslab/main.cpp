// kisslab: the link lab. Loads plug-in modules through their exports and runs frames through
// them over simulated noisy channels.
#include "commands.h"

#include <CLI/CLI.hpp>

#ifndef KISSLAB_DIST_DIR
#define KISSLAB_DIST_DIR "dist"
#endif

namespace {

using namespace kf::lab;

void add_limits(CLI::App *app, Limits &limits) {
    app->add_option("--frames", limits.frames, "Frames to send at most")->capture_default_str();
    app->add_option("--max-damaged", limits.damaged,
                    "Stop after this many damaged or lost frames (0: no such stop)")
        ->capture_default_str();
    app->add_option("--time-limit", limits.seconds, "Stop after this many seconds (0: none)")
        ->capture_default_str();
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"kisslab: plug-in modules over simulated noisy channels"};
    app.require_subcommand(1);
    std::string dist_dir = default_dist_dir(KISSLAB_DIST_DIR);
    app.add_option("--dist", dist_dir,
                   "Directory of the modules (default: kisslab's own when it holds them)")
        ->capture_default_str();

    const std::string module_help =
        "fecweave, fecweave-15-1, fecplain, triprep, flipcount, none, or a module file";

    std::string info_module;
    auto *info = app.add_subcommand("info", "Show a module's descriptor and its log lines");
    info->add_option("module", info_module, module_help)->required();

    StreamOptions stream_options;
    auto add_stream = [&](const char *name, const char *help) {
        auto *cmd = app.add_subcommand(name, help);
        cmd->add_option("module", stream_options.module, module_help)->required();
        cmd->add_option("input", stream_options.input,
                        "KISS stream file (default: standard input)");
        cmd->add_option("--depth", stream_options.depth, "Interleaving depth (fecweave)")
            ->check(CLI::Range(0, 65535));
        cmd->add_option("--chunk", stream_options.chunk, "Bytes handed to the hook per call")
            ->capture_default_str()
            ->check(CLI::Range(1, 4096));
        return cmd;
    };
    auto *encode = add_stream("encode", "Pass a KISS stream through the transmit hook to stdout");
    auto *decode = add_stream("decode", "Pass a KISS stream through the receive hook to stdout");

    SimulateOptions sim;
    double sim_bsc = 0, sim_ebn0 = 0;
    auto *simulate =
        app.add_subcommand("simulate", "Two stations of one module with a channel between them");
    simulate
        ->add_option("module", sim.module,
                     module_help + "; MODULE+flipcount measures the "
                                   "bit error ratio after decoding")
        ->required();
    auto *bsc_opt =
        simulate->add_option("--bsc", sim_bsc, "Binary symmetric channel: bit error probability")
            ->check(CLI::Range(0.0, 1.0));
    auto *ebn0_opt =
        simulate->add_option("--ebn0", sim_ebn0, "BPSK over AWGN, hard decisions: Eb/N0 in dB");
    simulate->add_option("--ge", sim.channel.ge,
                         "Gilbert-Elliott channel: pg=P,pb=P,burst=BITS,gap=BITS (or gb=P,bg=P)");
    simulate->add_option("--length", sim.length, "Frame length in bytes, FCS included")
        ->capture_default_str()
        ->check(CLI::Range(4, 1365));
    simulate->add_option("--depth", sim.depth, "Interleaving depth (fecweave)")
        ->check(CLI::Range(0, 65535));
    simulate->add_option("--seed", sim.seed, "Seed of the random frames and channel")
        ->capture_default_str();
    add_limits(simulate, sim.limits);

    SweepCommandOptions sweep;
    auto *sweep_cmd =
        app.add_subcommand("sweep", "Modules x channel parameters: table, CSV and plot");
    sweep_cmd
        ->add_option("--modules", sweep.modules,
                     "Comma-separated modules, NAME@DEPTH for an interleaving depth, "
                     "MODULE+flipcount for a meter after decoding; all: every built "
                     "deliverable and none")
        ->capture_default_str();
    sweep_cmd->add_option("--bsc", sweep.bsc,
                          "Bit error probabilities: a,b,c or lo..hi:n (logarithmic)");
    sweep_cmd->add_option("--ebn0", sweep.ebn0, "Eb/N0 in dB: a,b,c or lo..hi:n (linear)");
    sweep_cmd->add_option("--ge", sweep.ge,
                          "Gilbert-Elliott channel pg=P,pb=P,burst=BITS,gap=BITS (repeatable)");
    sweep_cmd->add_option("--length", sweep.length, "Frame length in bytes, FCS included")
        ->capture_default_str()
        ->check(CLI::Range(4, 1365));
    sweep_cmd->add_option("--depth", sweep.depth, "Interleaving depth of the modules that have one")
        ->check(CLI::Range(0, 65535));
    sweep_cmd->add_option("--seed", sweep.seed, "Seed of the run; each point derives its own")
        ->capture_default_str();
    add_limits(sweep_cmd, sweep.limits);
    sweep_cmd
        ->add_option(
            "--time-budget", sweep.time_budget,
            "Seconds for the whole sweep: points still running then are cut short (0: none)")
        ->capture_default_str();
    sweep_cmd->add_option("--jobs,-j", sweep.jobs, "Worker threads (0: one per processor)")
        ->capture_default_str();
    sweep_cmd->add_option("--out", sweep.out_dir, "Directory of the CSV and the plot")
        ->capture_default_str();
    sweep_cmd->add_option("--name", sweep.name, "File name stem of the CSV and the plot")
        ->capture_default_str();
    bool no_plot = false;
    sweep_cmd->add_flag("--no-plot", no_plot, "Write no plot");

    CLI11_PARSE(app, argc, argv);

    if (info->parsed())
        return command_info(dist_dir, info_module);
    if (encode->parsed())
        return command_stream(dist_dir, stream_options, true);
    if (decode->parsed())
        return command_stream(dist_dir, stream_options, false);
    if (simulate->parsed()) {
        if (bsc_opt->count() > 0)
            sim.channel.bsc = sim_bsc;
        if (ebn0_opt->count() > 0)
            sim.channel.ebn0_db = sim_ebn0;
        return command_simulate(dist_dir, sim);
    }
    sweep.plot = !no_plot;
    return command_sweep(dist_dir, sweep);
}
