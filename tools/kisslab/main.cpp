// kisslab: the link lab. Loads plug-in modules through their exports and runs frames through
// them over simulated noisy channels.
#include "commands.h"

#include <CLI/CLI.hpp>

#ifndef KISSLAB_DIST_DIR
// A build may define the directory itself; otherwise the relative name dist is used, looked up
// from the working directory. The --dist option replaces either one.
#define KISSLAB_DIST_DIR "dist"
#endif

namespace {

using namespace kf::lab;

// Binds the stop conditions to the caller's Limits, which must outlive parsing because CLI11
// writes through the references. The defaults shown in the help are read from `limits` during this
// call, so a command with defaults of its own has to set them first, as advise does.
void add_limits(CLI::App *app, Limits &limits) {
    app->add_option("--frames", limits.frames, "Frames to send at most")->capture_default_str();
    app->add_option("--max-damaged", limits.damaged,
                    "Stop after this many damaged or lost frames (0: no such stop)")
        ->capture_default_str();
    app->add_option("--time-limit", limits.seconds, "Stop after this many seconds (0: none)")
        ->capture_default_str();
}

// Shared by simulate, sweep, advise and gen, so the framing options read alike in the four
// commands. The values land in `framing` directly and need no step after parsing.
void add_framing(CLI::App *app, FramingOptions &framing) {
    app->add_option("--framing", framing.framing,
                    "Line framing: raw (the coded bits alone) or hdlc (flags, bit stuffing, "
                    "NRZI, as a packet modem sends them)")
        ->capture_default_str();
    app->add_flag("--deliver-partial", framing.deliver_partial,
                  "hdlc: hand on frames that are not whole octets (cut), which common "
                  "receivers drop");
}

// --bsc, --ebn0 and --ge of one channel; `bsc` and `ebn0` are copied into `channel` after
// parsing by take_channel().
struct ChannelFlags {
    // A value here means nothing by itself: 0 is both the initial value and a legal argument. The
    // option pointers tell the two apart through their count.
    double bsc = 0, ebn0 = 0;
    CLI::Option *bsc_opt = nullptr, *ebn0_opt = nullptr;
};

// Registers the channel options of simulate, advise and gen. --ge goes straight into `channel`,
// while --bsc and --ebn0 go to `flags`, so a command that calls this must also call take_channel()
// before it uses the channel. The range check rejects a probability outside 0 to 1 during parsing.
void add_channel(CLI::App *app, ChannelOptions &channel, ChannelFlags &flags) {
    flags.bsc_opt =
        app->add_option("--bsc", flags.bsc, "Binary symmetric channel: bit error probability")
            ->check(CLI::Range(0.0, 1.0));
    flags.ebn0_opt =
        app->add_option("--ebn0", flags.ebn0, "BPSK over AWGN, hard decisions: Eb/N0 in dB");
    app->add_option("--ge", channel.ge,
                    "Gilbert-Elliott channel: pg=P,pb=P,burst=BITS,gap=BITS (or gb=P,bg=P)");
}

// Must run after parsing, on flags that went through add_channel(), since the option pointers are
// null until then. Testing the count and not the value lets --bsc 0 select a noiseless channel,
// while leaving --bsc out keeps channel.bsc untouched.
void take_channel(const ChannelFlags &flags, ChannelOptions &channel) {
    if (flags.bsc_opt->count() > 0)
        channel.bsc = flags.bsc;
    if (flags.ebn0_opt->count() > 0)
        channel.ebn0_db = flags.ebn0;
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"kisslab: plug-in modules over simulated noisy channels"};
    // Exactly one subcommand has to be given. The dispatch at the end of main relies on this when
    // it falls through to sweep without a test.
    app.require_subcommand(1);
    // Set before the option is added, so that the captured default in the help is the build's
    // directory.
    std::string dist_dir = KISSLAB_DIST_DIR;
    app.add_option("--dist", dist_dir, "Directory of the built modules")->capture_default_str();

    const std::string module_help =
        "fecweave, fecweave-15-1, fecplain, triprep, flipcount, none, or a module file";

    std::string info_module;
    auto *info = app.add_subcommand("info", "Show a module's descriptor and its log lines");
    info->add_option("module", info_module, module_help)->required();

    StreamOptions stream_options;
    // Registers encode and decode with the same options, bound to the one stream_options. They can
    // share it because a run has a single subcommand, and the dispatch tells the directions apart
    // by which of the two was parsed. The module is required; the input may be left out.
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
        cmd->add_option("--kiss-port", stream_options.kiss_port,
                        "The plain side is standard KISS on this port (command byte, no FCS)")
            ->check(CLI::Range(0, 15));
        return cmd;
    };
    auto *encode = add_stream("encode", "Pass a KISS stream through the transmit hook to stdout");
    auto *decode = add_stream("decode", "Pass a KISS stream through the receive hook to stdout");

    SimulateOptions sim;
    // The options keep references to these flags, so they live in main until parsing is over, as
    // the option structs do.
    ChannelFlags sim_flags;
    auto *simulate =
        app.add_subcommand("simulate", "Two stations of one module with a channel between them");
    simulate
        ->add_option("module", sim.module,
                     module_help + "; MODULE+flipcount measures the "
                                   "bit error ratio after decoding")
        ->required();
    add_channel(simulate, sim.channel, sim_flags);
    add_framing(simulate, sim.framing);
    // The length counts the two FCS bytes, so the lower limit of 4 still leaves two bytes of
    // payload.
    simulate->add_option("--length", sim.length, "Frame length in bytes, FCS included")
        ->capture_default_str()
        ->check(CLI::Range(4, 1365));
    simulate->add_option("--depth", sim.depth, "Interleaving depth (fecweave)")
        ->check(CLI::Range(0, 65535));
    simulate->add_option("--seed", sim.seed, "Seed of the random frames and channel")
        ->capture_default_str();
    add_limits(simulate, sim.limits);

    // The sweep has no ChannelFlags: its --bsc and --ebn0 take lists or ranges of values as text
    // and are bound directly to the options struct, so take_channel() has no part in it.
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
    sweep_cmd->add_option(
        "--ge-family", sweep.ge_family,
        "Burst channels of one mean p: pg=P,pb=P,p=MEAN,bursts=LO..HI:N (repeatable)");
    add_framing(sweep_cmd, sweep.framing);
    // The delimiter lets one argument carry several lengths: --length 64,256 gives two entries,
    // each checked against the range by itself.
    sweep_cmd
        ->add_option("--length", sweep.lengths,
                     "Frame lengths in bytes, FCS included (comma-separated)")
        ->delimiter(',')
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
    // The option struct holds the positive form, sweep.plot, so the flag is kept apart here and
    // inverted after parsing.
    bool no_plot = false;
    sweep_cmd->add_flag("--no-plot", no_plot, "Write no plot");

    AdviseOptions advise;
    ChannelFlags advise_flags;
    auto *advise_cmd = app.add_subcommand(
        "advise", "Rank every coding module and depth by goodput on one channel");
    add_channel(advise_cmd, advise.channel, advise_flags);
    advise_cmd->add_option("--capture", advise.capture,
                           "Fit the channel to this capture (see fit) instead");
    advise_cmd
        ->add_option("--kiss-port", advise.kiss_port, "The capture is standard KISS on this port")
        ->check(CLI::Range(0, 15));
    add_framing(advise_cmd, advise.framing);
    advise_cmd->add_option("--length", advise.length, "Frame length in bytes, FCS included")
        ->capture_default_str()
        ->check(CLI::Range(4, 1365));
    advise_cmd->add_option("--seed", advise.seed, "Seed of the run")->capture_default_str();
    // These two have to be set before add_limits(), which captures the current values as the
    // defaults shown in the help. Set later, they would still apply to the run, but the help would
    // show the old numbers.
    advise.limits.frames = 200000;
    advise.limits.damaged = 2000;
    add_limits(advise_cmd, advise.limits);
    advise_cmd->add_option("--time-budget", advise.time_budget, "Seconds for all points (0: none)")
        ->capture_default_str();
    advise_cmd->add_option("--jobs,-j", advise.jobs, "Worker threads (0: one per processor)")
        ->capture_default_str();

    // Fitting reads a capture and loads no module, so its command is the one besides gen that is
    // not handed the module directory.
    FitOptions fit;
    auto *fit_cmd =
        app.add_subcommand("fit", "Estimate the channel from a capture of one test frame repeated");
    fit_cmd->add_option("capture", fit.capture, "KISS file of the received frames")->required();
    fit_cmd->add_option("--kiss-port", fit.kiss_port, "The capture is standard KISS on this port")
        ->check(CLI::Range(0, 15));
    fit_cmd
        ->add_option("--guard", fit.guard,
                     "Errors at most this many bits apart belong to one burst (histogram)")
        ->capture_default_str()
        ->check(CLI::Range(1, 100000));

    GenOptions gen;
    ChannelFlags gen_flags;
    auto *gen_cmd = app.add_subcommand("gen", "Write a KISS file of test frames");
    gen_cmd->add_option("output", gen.output, "File to write, - for standard output")->required();
    gen_cmd->add_option("--shape", gen.shape, "random or ax25 (UI frames with text)")
        ->capture_default_str();
    // A wider range than that of the simulating commands; the lower limit of 3 leaves one byte of
    // payload before the two FCS bytes.
    gen_cmd->add_option("--length", gen.length, "Frame length in bytes, FCS included")
        ->capture_default_str()
        ->check(CLI::Range(3, 65535));
    gen_cmd->add_option("--count", gen.count, "Frames to write")->capture_default_str();
    gen_cmd->add_flag("--repeat", gen.repeat, "One frame repeated, as for a measurement");
    gen_cmd
        ->add_option("--kiss-port", gen.kiss_port,
                     "Write standard KISS frames of this port (command byte, no FCS)")
        ->check(CLI::Range(0, 15));
    add_channel(gen_cmd, gen.channel, gen_flags);
    add_framing(gen_cmd, gen.framing);
    gen_cmd->add_option("--seed", gen.seed, "Seed of the frames and the channel")
        ->capture_default_str();

    // The macro returns from main by itself on a parse error and also after --help, with CLI11's
    // exit code. Past this line the bound variables hold their final values.
    CLI11_PARSE(app, argc, argv);

    // The channel flags are moved over between parsing and the command; without that step --bsc
    // and --ebn0 would be accepted and then have no effect.
    if (advise_cmd->parsed()) {
        take_channel(advise_flags, advise.channel);
        return command_advise(dist_dir, advise);
    }
    if (fit_cmd->parsed())
        return command_fit(fit);
    if (gen_cmd->parsed()) {
        take_channel(gen_flags, gen.channel);
        return command_gen(gen);
    }

    if (info->parsed())
        return command_info(dist_dir, info_module);
    // The last argument picks the direction: true for the transmit hook (encode), false for the
    // receive hook (decode).
    if (encode->parsed())
        return command_stream(dist_dir, stream_options, true);
    if (decode->parsed())
        return command_stream(dist_dir, stream_options, false);
    if (simulate->parsed()) {
        take_channel(sim_flags, sim.channel);
        return command_simulate(dist_dir, sim);
    }
    // What remains is sweep, because one subcommand is required and the others have returned
    // above. A new subcommand needs its own test before this point, or it would run a sweep.
    sweep.plot = !no_plot;
    return command_sweep(dist_dir, sweep);
}
