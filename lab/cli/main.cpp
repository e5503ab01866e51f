// kisslab: the link lab. Loads plug-in modules through their exports and runs frames through
// them over simulated noisy channels. This file is the command line: every option is read as
// text and checked by the validation layer, every failure leaves with a documented exit code.
#include "host_system.h"
#include "lab/channel/test_frames.h"
#include "lab/cli/commands.h"
#include "lab/link/modules.h"
#include "lab/report/output_file.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <new>

#ifndef KISSLAB_VERSION
#define KISSLAB_VERSION "unknown"
#endif
#ifndef KISSLAB_BUILD_DIST
#define KISSLAB_BUILD_DIST "dist"
#endif

namespace {

using namespace kf::lab;

constexpr const char *COMMANDS[] = {"info",  "encode", "decode", "simulate",
                                    "sweep", "advise", "fit",    "gen"};

constexpr const char *FOOTER =
    R"(Global options (--dist, --help, --version) may stand anywhere on the line.
Modules are looked up in --dist, else beside kisslab, in ../lib/kissfec beside it,
and in the build tree's dist directory.

Exit codes:
  0    success
  1    run-time failure: a module not built or not loading, a write that failed
       (full disk, closed output), a capture past --max-capture, gnuplot failing,
       a point that could not run, advise where no module delivers a frame
  2    usage error: an unknown command or option, a value out of range
  130  interrupted (Ctrl-C, SIGINT, SIGTERM): finished results are kept)";

// The directory of the modules: the first of the usual places that holds one.
std::string find_modules(const std::string &program_dir) {
    namespace fs = std::filesystem;
    const fs::path base(program_dir.empty() ? "." : program_dir);
    const fs::path candidates[] = {base, base / ".." / "lib" / "kissfec",
                                   base / KISSLAB_BUILD_DIST};
    for (const auto &dir : candidates)
        for (const auto &name : known_module_names()) {
            std::error_code ec;
            if (fs::is_regular_file(*module_path(dir.string(), name), ec))
                return dir.lexically_normal().string();
        }
    return (base / KISSLAB_BUILD_DIST).lexically_normal().string();
}

// The first word that is not an option nor the value of --dist; refused unless a command.
void check_command_word(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--dist") {
            ++i;
            continue;
        }
        if (arg == "--")
            return;
        if (!arg.empty() && arg.front() == '-')
            continue;
        for (const char *command : COMMANDS)
            if (arg == command)
                return;
        std::string list;
        for (const char *command : COMMANDS)
            list += (list.empty() ? "" : ", ") + std::string(command);
        throw UsageError("unknown command '" + std::string(arg) + "' (commands: " + list + ")");
    }
}

// An option read as text and handed to `set`, which validates it (throwing UsageError).
template <typename Set>
CLI::Option *add_checked(CLI::App *app, const std::string &name, Set set, const std::string &help,
                         const std::string &shown_default = "") {
    auto *option = app->add_option_function<std::string>(name, set, help);
    const bool lists = app->get_name() == "sweep";
    static const std::pair<const char *, const char *> TYPES[] = {{"--frames", "N"},
                                                                  {"--max-damaged", "N"},
                                                                  {"--time-limit", "SECONDS"},
                                                                  {"--time-budget", "SECONDS"},
                                                                  {"--length", "BYTES"},
                                                                  {"--chunk", "BYTES"},
                                                                  {"--depth", "DEPTH"},
                                                                  {"--seed", "N"},
                                                                  {"--jobs,-j", "N"},
                                                                  {"--ge", "PARAMS"},
                                                                  {"--modules", "LIST"},
                                                                  {"--out", "DIR"},
                                                                  {"--name", "NAME"},
                                                                  {"--bsc", "P"},
                                                                  {"--ebn0", "DB"},
                                                                  {"--ge-family", "PARAMS"},
                                                                  {"--framing", "raw|hdlc"},
                                                                  {"--kiss-port", "PORT"},
                                                                  {"--capture", "FILE"},
                                                                  {"--max-capture", "BYTES"},
                                                                  {"--guard", "BITS"},
                                                                  {"--shape", "random|ax25"},
                                                                  {"--count", "N"}};
    for (const auto &[option_name, type] : TYPES)
        if (name == option_name)
            option->type_name(lists && (name == "--bsc" || name == "--ebn0") ? "VALUES" : type);
    if (!shown_default.empty())
        option->default_str(shown_default);
    return option;
}

void add_limits(CLI::App *app, Limits &limits) {
    add_checked(
        app, "--frames", [&](const std::string &s) { limits.frames = parse_count(s, "--frames"); },
        "Frames to send at most (1e6 is accepted)", std::to_string(limits.frames));
    add_checked(
        app, "--max-damaged",
        [&](const std::string &s) { limits.damaged = parse_count(s, "--max-damaged", 0); },
        "Stop after this many damaged or lost frames (0: no such stop)",
        std::to_string(limits.damaged));
    add_checked(
        app, "--time-limit",
        [&](const std::string &s) { limits.seconds = parse_seconds(s, "--time-limit"); },
        "Stop after this many seconds (0: none)", "0");
}

// --bsc, --ebn0 and --ge of one channel.
// --time-budget and --jobs of the commands that run many points.
void add_workers(CLI::App *app, double &time_budget, unsigned &jobs, const char *budget_help) {
    add_checked(
        app, "--time-budget",
        [&time_budget](const std::string &s) { time_budget = parse_seconds(s, "--time-budget"); },
        budget_help, "0");
    add_checked(
        app, "--jobs,-j",
        [&jobs](const std::string &s) {
            jobs = static_cast<unsigned>(parse_count(s, "--jobs", 0, 1024));
        },
        "Worker threads (0: one per processor)", "0");
}

void add_channel(CLI::App *app, ChannelOptions &channel) {
    add_checked(
        app, "--bsc", [&](const std::string &s) { channel.bsc = parse_probability(s, "--bsc"); },
        "Binary symmetric channel: bit error probability");
    add_checked(
        app, "--ebn0", [&](const std::string &s) { channel.ebn0_db = parse_finite(s, "--ebn0"); },
        "BPSK over AWGN, hard decisions: Eb/N0 in dB");
    add_checked(
        app, "--ge",
        [&](const std::string &s) {
            ChannelParams params;
            std::string error;
            if (!parse_gilbert_elliott(s, params, error))
                throw UsageError("--ge: " + error);
            channel.ge = params;
        },
        "Gilbert-Elliott channel: pg=P,pb=P,burst=BITS,gap=BITS or pg=P,pb=P,gb=P,bg=P");
}

void add_framing(CLI::App *app, FramingOptions &framing) {
    add_checked(
        app, "--framing",
        [&](const std::string &s) {
            if (!parse_framing(s, framing.framing))
                throw UsageError("--framing: raw or hdlc, not '" + s + "'");
        },
        "Line framing: raw (the coded bits alone) or hdlc (flags, bit stuffing and NRZI, as a "
        "packet modem sends them)",
        "raw");
    app->add_flag("--deliver-partial", framing.deliver_partial,
                  "hdlc: hand on frames that are not whole octets, cut to whole octets (common "
                  "receivers drop them)");
}

void add_kiss_port(CLI::App *app, std::optional<int> &port, const std::string &help) {
    add_checked(
        app, "--kiss-port",
        [&](const std::string &s) { port = parse_int(s, "--kiss-port", 0, 15); },
        help + " (0 to 15)");
}

void add_max_capture(CLI::App *app, uint64_t &max_bytes) {
    add_checked(
        app, "--max-capture",
        [&max_bytes](const std::string &s) {
            max_bytes = parse_count(s, "--max-capture", 1, uint64_t{1} << 40);
        },
        "Bytes of frames a capture may hold, 28 more for each (memory: about twice that)", std::to_string(max_bytes));
}

void add_length_and_depth(CLI::App *app, int &length, std::optional<int> &depth,
                          const std::string &depth_help) {
    add_checked(
        app, "--length", [&](const std::string &s) { length = parse_int(s, "--length", 4, 1365); },
        "Frame length in bytes, FCS included (4 to 1365)", std::to_string(length));
    add_checked(
        app, "--depth", [&](const std::string &s) { depth = parse_depth(s, "--depth"); },
        depth_help + " (0 to 65535; 2 to 64 interleave)");
}

int run(int argc, char **argv) {
    RunContext context;
    context.version = KISSLAB_VERSION;
    context.argv.assign(argv, argv + argc);

    CLI::App app{"kisslab " KISSLAB_VERSION ": plug-in modules over simulated noisy channels"};
    app.fallthrough();
    app.require_subcommand(1);
    app.set_version_flag("--version", "kisslab " KISSLAB_VERSION);
    app.footer(FOOTER);
    std::string dist_option;
    app.add_option_function<std::string>(
        "--dist", [&](const std::string &s) { dist_option = check_path(s, "--dist"); },
        "Directory of the built modules");

    const std::string module_help =
        "fecweave, fecweave-15-1, fecplain, triprep, flipcount, none, or a module file";

    std::string info_module;
    auto *info = app.add_subcommand("info", "Show a module's descriptor, window and log lines");
    info->add_option("module", info_module, module_help)->required()->type_name("MODULE");

    StreamOptions stream_options;
    auto add_stream = [&](const char *name, const char *help) {
        auto *cmd = app.add_subcommand(name, help);
        cmd->add_option("module", stream_options.module, module_help)
            ->required()
            ->type_name("MODULE");
        cmd->add_option("input", stream_options.input, "KISS stream file (default: standard input)")
            ->type_name("FILE");
        add_checked(
            cmd, "--depth",
            [&](const std::string &s) { stream_options.depth = parse_depth(s, "--depth"); },
            "Interleaving depth (fecweave; 0 to 65535, 2 to 64 interleave)");
        add_checked(
            cmd, "--chunk",
            [&](const std::string &s) {
                stream_options.chunk = parse_count(s, "--chunk", 1, 4096);
            },
            "Bytes handed to the hook per call (1 to 4096)", "256");
        add_kiss_port(cmd, stream_options.kiss_port,
                      "The plain side is standard KISS on this port: a command byte, no FCS");
        return cmd;
    };
    auto *encode = add_stream("encode", "Pass a KISS stream through the transmit hook to stdout");
    auto *decode = add_stream("decode", "Pass a KISS stream through the receive hook to stdout");

    SimulateOptions sim;
    auto *simulate =
        app.add_subcommand("simulate", "Two stations of one module with a channel between them");
    simulate
        ->add_option("module", sim.module,
                     module_help + "; MODULE+flipcount measures the bit error ratio after "
                                   "decoding; NAME@DEPTH sets the depth")
        ->required()
        ->type_name("MODULE");
    add_channel(simulate, sim.channel);
    add_framing(simulate, sim.framing);
    add_length_and_depth(simulate, sim.length, sim.depth, "Interleaving depth (fecweave)");
    add_checked(
        simulate, "--seed", [&](const std::string &s) { sim.seed = parse_count(s, "--seed", 0); },
        "Seed of the random frames and channel", "1");
    add_limits(simulate, sim.limits);
    simulate->add_flag("--json", sim.json, "Print the result as one JSON object");

    SweepCommandOptions sweep;
    auto *sweep_cmd =
        app.add_subcommand("sweep", "Modules x channel parameters: table, CSV and plot");
    add_checked(
        sweep_cmd, "--modules",
        [&](const std::string &s) { sweep.modules = parse_module_list(s, "--modules"); },
        "Comma-separated modules, NAME@DEPTH for an interleaving depth, MODULE+flipcount for a "
        "meter after decoding; all: every built deliverable and none",
        "all");
    const auto probability = [](std::string_view t, std::string_view w) {
        return parse_probability(t, w);
    };
    const auto finite = [](std::string_view t, std::string_view w) { return parse_finite(t, w); };
    add_checked(
        sweep_cmd, "--bsc",
        [&](const std::string &s) { sweep.bsc = parse_value_list(s, "--bsc", true, probability); },
        "Bit error probabilities: a,b,c or lo..hi:n (logarithmic)");
    add_checked(
        sweep_cmd, "--ebn0",
        [&](const std::string &s) { sweep.ebn0 = parse_value_list(s, "--ebn0", false, finite); },
        "Eb/N0 in dB: a,b,c or lo..hi:n (linear)");
    sweep_cmd
        ->add_option_function<std::vector<std::string>>(
            "--ge",
            [&](const std::vector<std::string> &texts) {
                for (const auto &text : texts) {
                    ChannelParams params;
                    std::string error;
                    if (!parse_gilbert_elliott(text, params, error))
                        throw UsageError("--ge: " + error);
                    sweep.ge.push_back(params);
                }
            },
            "Gilbert-Elliott channel pg=P,pb=P,burst=BITS,gap=BITS or ...,gb=P,bg=P "
            "(repeatable)")
        ->allow_extra_args(false)
        ->type_name("PARAMS");
    sweep_cmd
        ->add_option_function<std::vector<std::string>>(
            "--ge-family",
            [&](const std::vector<std::string> &texts) {
                for (const auto &text : texts) {
                    std::vector<ChannelParams> family;
                    std::string error;
                    if (!parse_burst_family(text, family, error))
                        throw UsageError("--ge-family: " + error);
                    sweep.ge.insert(sweep.ge.end(), family.begin(), family.end());
                }
            },
            "Burst channels of one mean bit error probability: "
            "pg=P,pb=P,p=MEAN,bursts=LO..HI:N (repeatable)")
        ->allow_extra_args(false)
        ->type_name("PARAMS");
    add_framing(sweep_cmd, sweep.framing);
    add_checked(
        sweep_cmd, "--length",
        [&](const std::string &s) {
            sweep.lengths.clear();
            size_t start = 0;
            for (;;) {
                const size_t comma = s.find(',', start);
                sweep.lengths.push_back(parse_int(std::string_view(s).substr(start, comma - start),
                                                  "--length", 4, 1365));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        },
        "Frame lengths in bytes, FCS included: a,b,c (4 to 1365)", "100");
    add_checked(
        sweep_cmd, "--depth",
        [&](const std::string &s) { sweep.depth = parse_depth(s, "--depth"); },
        "Interleaving depth of the modules that have one (0 to 65535; 2 to 64 interleave)");
    add_checked(
        sweep_cmd, "--seed",
        [&](const std::string &s) { sweep.seed = parse_count(s, "--seed", 0); },
        "Seed of the run; each point derives its own", "1");
    add_limits(sweep_cmd, sweep.limits);
    add_workers(sweep_cmd, sweep.time_budget, sweep.jobs,
                "Seconds for the whole sweep: points still running then are cut short (0: none)");
    add_checked(
        sweep_cmd, "--out", [&](const std::string &s) { sweep.out_dir = check_path(s, "--out"); },
        "Directory of the CSV, its metadata and the plot", sweep.out_dir);
    add_checked(
        sweep_cmd, "--name",
        [&](const std::string &s) { sweep.name = check_file_name(s, "--name"); },
        "File name stem of the CSV, its metadata and the plot", sweep.name);
    bool no_plot = false;
    sweep_cmd->add_flag("--no-plot", no_plot, "Write no plot");
    sweep_cmd->add_flag("--json", sweep.json,
                        "JSON lines on standard output: one per point as it finishes, then a "
                        "summary, instead of the table");

    AdviseOptions advise;
    auto *advise_cmd = app.add_subcommand(
        "advise", "Rank every coding module and depth by goodput on one channel");
    add_channel(advise_cmd, advise.channel);
    add_checked(
        advise_cmd, "--capture",
        [&](const std::string &s) { advise.capture = check_path(s, "--capture"); },
        "Fit the channel to this capture of one frame repeated (see fit) instead");
    add_kiss_port(advise_cmd, advise.kiss_port, "The capture is standard KISS on this port");
    add_max_capture(advise_cmd, advise.max_capture);
    add_framing(advise_cmd, advise.framing);
    add_checked(
        advise_cmd, "--length",
        [&](const std::string &s) { advise.length = parse_int(s, "--length", 4, 1365); },
        "Frame length in bytes, FCS included (4 to 1365)", "100");
    add_checked(
        advise_cmd, "--seed",
        [&](const std::string &s) { advise.seed = parse_count(s, "--seed", 0); }, "Seed of the run",
        "1");
    advise.limits.frames = 200000;
    advise.limits.damaged = 2000;
    add_limits(advise_cmd, advise.limits);
    add_workers(advise_cmd, advise.time_budget, advise.jobs,
                "Seconds for all points: points still running then are cut short (0: none)");

    FitOptions fit;
    auto *fit_cmd =
        app.add_subcommand("fit", "Estimate the channel from a capture of one test frame repeated");
    fit_cmd
        ->add_option_function<std::string>(
            "capture", [&](const std::string &s) { fit.capture = check_path(s, "capture"); },
            "KISS file of the frames a station received")
        ->required()
        ->type_name("FILE");
    add_kiss_port(fit_cmd, fit.kiss_port, "The capture is standard KISS on this port");
    add_max_capture(fit_cmd, fit.max_capture);
    add_checked(
        fit_cmd, "--guard",
        [&](const std::string &s) { fit.guard = parse_int(s, "--guard", 1, 100000); },
        "Errors at most this many bits apart belong to one burst, in the histogram (1 to "
        "100000)",
        "32");

    GenOptions gen;
    auto *gen_cmd = app.add_subcommand("gen", "Write a KISS file of test frames");
    gen_cmd
        ->add_option_function<std::string>(
            "output", [&](const std::string &s) { gen.output = check_path(s, "output"); },
            "File to write, - for standard output")
        ->required()
        ->type_name("FILE");
    add_checked(
        gen_cmd, "--shape",
        [&](const std::string &s) {
            FrameShape shape;
            if (!parse_frame_shape(s, shape))
                throw UsageError("--shape: random or ax25, not '" + s + "'");
            gen.shape = s;
        },
        "random bytes, or ax25: UI frames with text", "random");
    add_checked(
        gen_cmd, "--length",
        [&](const std::string &s) { gen.length = parse_int(s, "--length", 3, 8192); },
        "Frame length in bytes, FCS included (3 to 8192; ax25 at least 18)", "100");
    add_checked(
        gen_cmd, "--count",
        [&](const std::string &s) { gen.count = parse_count(s, "--count", 1, 100000000); },
        "Frames to write", "1000");
    gen_cmd->add_flag("--repeat", gen.repeat, "One frame repeated, as for a measurement");
    add_kiss_port(gen_cmd, gen.kiss_port,
                  "Write standard KISS frames of this port: a command byte, no FCS");
    add_channel(gen_cmd, gen.channel);
    add_framing(gen_cmd, gen.framing);
    add_checked(
        gen_cmd, "--seed", [&](const std::string &s) { gen.seed = parse_count(s, "--seed", 0); },
        "Seed of the frames and the channel", "1");

    check_command_word(argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (e.get_exit_code() == 0) {
            app.exit(e);
            check_stream(stdout, "standard output");
            return EXIT_OK;
        }
        throw UsageError(e.what());
    }

    kf::platform::catch_interrupts();
    context.dist_given = !dist_option.empty();
    context.dist_dir =
        context.dist_given ? dist_option : find_modules(kf::platform::executable_directory());

    if (info->parsed())
        return command_info(context, info_module);
    if (encode->parsed())
        return command_stream(context, stream_options, true);
    if (decode->parsed())
        return command_stream(context, stream_options, false);
    if (simulate->parsed())
        return command_simulate(context, sim);
    if (advise_cmd->parsed())
        return command_advise(context, advise);
    if (fit_cmd->parsed())
        return command_fit(fit);
    if (gen_cmd->parsed())
        return command_gen(gen);
    sweep.plot = !no_plot;
    return command_sweep(context, sweep);
}

} // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "kisslab: %s\nRun 'kisslab --help' for the commands and options.\n",
                     e.what());
        return EXIT_USAGE;
    } catch (const OutputError &e) {
        std::fprintf(stderr, "kisslab: %s\n", e.what());
        return EXIT_RUN_FAILURE;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "kisslab: out of memory (a smaller capture, fewer --jobs or "
                             "shorter frames need less)\n");
        return EXIT_RUN_FAILURE;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kisslab: %s\n", e.what());
        return EXIT_RUN_FAILURE;
    }
}
