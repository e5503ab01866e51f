// kisslab sweep: modules x channel parameters x frame lengths, in parallel; table, CSV,
// metadata and the pictures the grid makes.
// Rows go to the CSV's temporary file as points finish; at the end (or on an interrupt) the
// finished rows are written in grid order under the final name, beside a metadata file.
#include "host_system.h"
#include "lab/cli/commands.h"
#include "lab/cli/shards.h"
#include "lab/link/modules.h"
#include "lab/link/sweep.h"
#include "lab/report/output_file.h"
#include "lab/report/plot.h"
#include "lab/report/report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

namespace kf::lab {
namespace {

// Turns one command line into a grid of simulation points, runs them on several workers and stores
// the outcome. Option callbacks fill a shared SweepCommandOptions, check_sweep refuses
// combinations that do not fit, and run_sweep_command resolves modules, builds channels, lays out
// the points, digests the full grid and only then cuts out a shard. After that cut, points,
// point_entry, grid_index and the results of run_sweep share one numbering. Each row is derived
// from its result twice: for the journal as the point finishes, and in grid order for the CSV,
// pictures and table.
struct SweepCommandOptions {
    std::vector<ModuleSpec> modules = {ModuleSpec{"all", std::nullopt, "all"}};
    std::vector<double> bsc;
    std::vector<double> ebn0;
    std::vector<ChannelParams> ge;  // --ge and the channels of --ge-family
    std::optional<ModemKind> modem; // with the ratios of --snr
    std::vector<double> snr_db;
    FramingOptions framing;
    std::vector<int> lengths = {100};
    // Empty when --depth is absent, which differs from 0: a depth of 0 can be asked for.
    std::optional<int> depth;
    uint64_t seed = 1;
    Limits limits;
    double time_budget = 0;
    unsigned jobs = 0; // 0: one per processor
    std::string out_dir = "out";
    std::string name = "sweep";
    bool no_plot = false;
    bool plot = false; // --plot: no picture drawn is an error even without gnuplot
    bool json = false;
    std::optional<Shard> shard; // run only this shard of the grid, without pictures
};

// The entries of --modules, "all" replaced by every built deliverable and "none".
std::vector<ModuleSpec> expand_modules(const RunContext &context,
                                       const std::vector<ModuleSpec> &specs, int &failure) {
    // Order is kept: the modules that replace "all" stand where "all" stood. Duplicates are not
    // removed here.
    std::vector<ModuleSpec> entries;
    for (const auto &spec : specs) {
        if (spec.chain != "all") {
            entries.push_back(spec);
            continue;
        }
        size_t built = 0;
        for (const auto &name : known_module_names()) {
            ModuleRef ref;
            std::string error;
            // A module that cannot be probed is only skipped under "all"; one named outright ends
            // the command later, in resolve_chain.
            if (probe_module(context.dist_dir, name, ref, error)) {
                entries.push_back({name, std::nullopt, name});
                ++built;
            } else {
                std::fprintf(stderr, "kisslab: skipping %s\n", error.c_str());
            }
        }
        // Counted afresh for each "all", so modules named beside it do not make up for an empty
        // directory. The caller must pass `failure` in as EXIT_OK, because it is written only
        // here.
        if (built == 0) {
            std::fprintf(stderr, "kisslab: --modules all: no module is built in %s\n",
                         context.dist_dir.c_str());
            failure = EXIT_RUN_FAILURE;
            return {};
        }
        entries.push_back({"none", std::nullopt, "none"});
    }
    return entries;
}

// Both times are in seconds but differ in scope: time_limit_s is copied into the setup of each
// point, time_budget_s covers the whole sweep.
nlohmann::ordered_json limits_json(const Limits &limits, double time_budget) {
    nlohmann::ordered_json j;
    j["frames"] = limits.frames;
    j["max_damaged"] = limits.damaged;
    j["time_limit_s"] = limits.seconds;
    j["time_budget_s"] = time_budget;
    return j;
}

// Throws UsageError, which main turns into exit code 2. The rules here span several options, so a
// reader of one option's text cannot check them.
void check_sweep(const SweepCommandOptions &options) {
    for (const auto &spec : options.modules)
        if (spec.chain == "all" && spec.depth)
            throw UsageError("--modules: 'all' takes no depth; use --depth");
    // True when exactly one of the two is given. With --snr alone, modem is empty and snr_db is
    // not, so false != true throws. run_sweep_command dereferences the modem for each ratio and
    // relies on this pairing.
    if (options.modem.has_value() != !options.snr_db.empty())
        throw UsageError("--modem and --snr go together");
    if (options.bsc.empty() && options.ebn0.empty() && options.ge.empty() && !options.modem)
        throw UsageError("no channel: give --bsc, --ebn0, --ge or --ge-family (or --modem with "
                         "--snr)");
    check_framing(options.framing);
    if (options.modem &&
        (options.framing.framing != Framing::Raw || options.framing.deliver_partial))
        throw UsageError("--framing: a modem brings its own framing (minimodem: the KISS stream "
                         "byte for byte; direwolf: HDLC)");
}

// Module failures return before the output directory or a file is touched. Later on, an interrupt
// or a failed point still leaves a CSV and metadata of what finished, and only the exit code tells
// the difference.
int run_sweep_command(const RunContext &context, const SweepCommandOptions &options) {
    // Taken before the modules are resolved, so the recorded span includes the preparation.
    const std::string started = utc_timestamp();
    int failure = EXIT_OK;
    const std::vector<ModuleSpec> entries = expand_modules(context, options.modules, failure);
    if (failure != EXIT_OK)
        return failure;
    std::vector<Chain> chains;
    std::vector<int> depths;
    for (const auto &entry : entries) {
        Chain chain;
        std::string error;
        if (!resolve_chain(context.dist_dir, entry.chain, chain, error)) {
            std::fprintf(stderr, "kisslab: %s\n", error.c_str());
            // The part before '+' is the module itself: "x+flipcount" gives "x". Without a '+',
            // find returns npos and substr keeps the whole name.
            return module_failure_code(entry.chain.substr(0, entry.chain.find('+')));
        }
        require_depth_field(chain.codec.name, chain.codec.has_depth, entry.depth);
        // A depth on the entry wins over --depth. The test is for presence, not value, so NAME@0
        // stays 0 under --depth 4, while a plain NAME gets 4.
        const std::optional<int> depth = entry.depth ? entry.depth : options.depth;
        if (depth && chain.codec.has_depth && !depth_note(*depth).empty())
            std::fprintf(stderr, "kisslab: note: %s: %s\n", chain.name().c_str(),
                         depth_note(*depth).c_str());
        chains.push_back(chain);
        // -1 stands for no depth given. entries, chains and depths grow in step, so one index
        // serves all three.
        depths.push_back(depth.value_or(-1));
    }
    // In a mixed list --depth applies to the modules that have the field and passes over the
    // others; it is refused only when it would affect none.
    if (options.depth) {
        bool any = false;
        for (const auto &chain : chains)
            any = any || chain.codec.has_depth;
        if (!any)
            throw UsageError("--depth: none of the modules has a depth field");
    }

    // The order is fixed by kind (bit error probability, Eb/N0, burst, modem), whatever the order
    // on the command line. It sets the point numbers and with them what a shard contains.
    std::vector<ChannelParams> channels;
    for (double p : options.bsc) {
        ChannelParams c;
        c.kind = ChannelKind::BinarySymmetric;
        c.p = p;
        channels.push_back(c);
    }
    for (double db : options.ebn0) {
        ChannelParams c;
        c.kind = ChannelKind::Awgn;
        c.ebn0_db = db;
        channels.push_back(c);
    }
    channels.insert(channels.end(), options.ge.begin(), options.ge.end());
    for (double db : options.snr_db) {
        ChannelParams c;
        c.kind = ChannelKind::Modem;
        c.modem = *options.modem;
        c.snr_db = db;
        channels.push_back(c);
    }

    // Lengths vary slowest and channels fastest. With 3 modules and 4 channels, and nothing left
    // out, the first length with module 1 and channel 2 is point 1 * 4 + 2 = 6. Changing the
    // nesting renumbers the grid.
    std::vector<PointSetup> points;
    std::vector<size_t> point_entry;
    for (int length : options.lengths)
        for (size_t m = 0; m < chains.size(); ++m)
            for (const auto &channel : channels) {
                PointSetup setup;
                setup.chain = chains[m];
                // The depth is dropped for a codec without the field, so a --depth meant for other
                // modules does not reach it.
                setup.depth = chains[m].codec.has_depth ? depths[m] : -1;
                setup.channel = channel;
                setup.length = length;
                setup.framing = options.framing.framing;
                setup.deliver_partial = options.framing.deliver_partial;
                setup.limits = options.limits;
                // A codec with a depth field but no depth given has setup.depth -1, which max
                // raises to 0, so it shares its seed with an explicit depth 0. A codec without the
                // field passes -1. The seed does not depend on the position in the grid, so adding
                // modules or channels leaves the other points' seeds alone.
                setup.seed =
                    seed_for_point(options.seed, setup.chain.name(), channel, setup.length,
                                   setup.chain.codec.has_depth ? std::max(setup.depth, 0) : -1);
                // "all" takes in the meter, which a modem batch does not feed: left out there.
                if (channel.kind == ChannelKind::Modem && setup.chain.meter &&
                    std::any_of(options.modules.begin(), options.modules.end(),
                                [](const ModuleSpec &spec) { return spec.chain == "all"; }))
                    continue;
                // Runs after the skip above, so a point that "all" brought in and that was left
                // out is not checked.
                check_modem_point(setup, options.framing);
                points.push_back(setup);
                // Remembers which module entry the point came from, because the commands are built
                // from the chain as the user wrote it.
                point_entry.push_back(m);
            }

    // Every point of the grid, told apart exactly; a shard keeps its own.
    std::vector<std::string> grid;
    // The command that reproduces a point serves as its identity: it carries chain, channel,
    // length, depth, seed and frame limit. No point has run yet, so the limit stands in the place
    // of the frames run.
    for (size_t i = 0; i < points.size(); ++i)
        grid.push_back(reproduce_command(context, entries[point_entry[i]].chain, points[i],
                                         options.seed, options.limits.frames));
    // The stopping rules get an entry of their own, so two sweeps that differ only in them feed
    // different text to the digest. The numbers go through round_trip, not a shortened print.
    grid.push_back("max_damaged=" + std::to_string(options.limits.damaged) +
                   " time_limit=" + round_trip(options.limits.seconds) +
                   " time_budget=" + round_trip(options.time_budget));
    // Must be computed before the shard is cut out: each shard of a sweep then records the same
    // digest.
    const std::string digest = grid_digest(grid);
    // Taken from points, since grid holds one entry more, and before points shrinks to the shard.
    const size_t grid_points = points.size();
    std::vector<size_t> grid_index;
    {
        std::vector<PointSetup> kept;
        std::vector<size_t> kept_entry;
        // The shard is chosen by index in the full grid. If it holds grid points 1 and 4,
        // grid_index becomes {1, 4}, and what is points[1] from here on is grid point 4. Without a
        // shard all points stay and the two numberings agree.
        for (size_t i = 0; i < points.size(); ++i)
            if (!options.shard || in_shard(i, *options.shard)) {
                kept.push_back(points[i]);
                kept_entry.push_back(point_entry[i]);
                grid_index.push_back(i);
            }
        // All uses of i below mean the kept points; grid_index is the only way back to the full
        // grid.
        points = std::move(kept);
        point_entry = std::move(kept_entry);
    }

    // The output directory and the CSV's temporary file come first: a sweep that cannot keep
    // its results does not start. A CSV that is a FIFO or a device gets the final table only.
    const std::string stem = output_stem(options.out_dir, options.name);
    const std::string csv_path = stem + ".csv";
    const std::string meta_path = stem + ".meta.json";
    std::unique_ptr<AtomicFile> journal;
    // The journal pointer stays null for a target that is not replaced by renaming, so on_finished
    // has to test it.
    if (written_by_rename(output_target(csv_path))) {
        journal = std::make_unique<AtomicFile>(csv_path);
        journal->write(csv_header());
        // Flushed at once, as after each row below, so finished rows do not wait in a buffer while
        // long points run.
        journal->flush();
    }

    // Uses the frames the point really ran, not the limit: a point stopped early is repeated with
    // its own count. It holds references to points and entries, so neither may change once the run
    // has started.
    auto make_point_row = [&](size_t i, const PointResult &result) {
        ReportRow row = make_row(points[i], result);
        row.command = reproduce_command(context, entries[point_entry[i]].chain, points[i],
                                        options.seed, result.frames);
        return row;
    };

    SweepOptions run;
    std::string note;
    run.jobs = choose_workers(options.jobs, note);
    if (!note.empty())
        std::fprintf(stderr, "kisslab: %s\n", note.c_str());
    run.time_budget = options.time_budget;
    // Called in the order points finish, which need not be grid order. It takes no lock itself, so
    // nothing here keeps calls for different points apart.
    run.on_finished = [&](size_t i, const PointResult &result) {
        const ReportRow row = make_point_row(i, result);
        if (journal) {
            journal->write(csv_line(row));
            journal->flush();
        }
        if (options.json) {
            nlohmann::ordered_json line;
            line["type"] = "point";
            // The index in the full grid, so lines from different shards can be told apart and
            // sorted. ordered_json keeps type and point ahead of the columns.
            line["point"] = grid_index[i];
            const auto columns = row_json(row);
            for (const auto &[key, value] : columns.items())
                line[key] = value;
            write_stream(stdout, line.dump() + "\n", "standard output");
            check_stream(stdout, "standard output");
        }
    };
    // The worker count shown is capped at the points to run: 8 jobs for 3 points print 3. The
    // point count is that of the full grid, even for a shard.
    std::fprintf(stderr,
                 "kisslab: %zu points (%zu modules x %zu channels x %zu lengths) on %u workers\n",
                 grid_points, chains.size(), channels.size(), options.lengths.size(),
                 std::min<unsigned>(run.jobs, static_cast<unsigned>(points.size())));
    std::fflush(stderr); // shown before the run, also where standard error is buffered
    if (options.shard)
        std::fprintf(stderr, "kisslab: shard %u/%u: %zu of the %zu points\n", options.shard->index,
                     options.shard->count, points.size(), grid_points);
    const SweepOutcome outcome = run_sweep(points, run);

    std::vector<ReportRow> rows;
    std::vector<size_t> row_points; // the grid index of each row
    double total_bits = 0, total_seconds = 0;
    int failed = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // Points cut off before finishing have no row. A finished point with an error does get one
        // and is also counted in failed, which makes the exit code 1.
        if (!outcome.finished[i])
            continue;
        rows.push_back(make_point_row(i, outcome.results[i]));
        row_points.push_back(grid_index[i]);
        failed += outcome.results[i].error.empty() ? 0 : 1;
        // The frame length includes the 2 FCS bytes, so a 100-byte frame counts 98 * 8 = 784
        // useful bits. The least length, 4, still leaves a positive payload.
        total_bits += outcome.results[i].frames * (points[i].length - 2) * 8.0;
        // Sums the time of each point, not the elapsed time, which is why the rate printed later
        // is per worker.
        total_seconds += outcome.results[i].seconds;
    }

    // The finished rows in grid order under the final name; the journal goes.
    {
        AtomicFile csv(csv_path);
        csv.write(csv_header());
        for (const auto &row : rows)
            csv.write(csv_line(row));
        // The commit comes before the journal is dropped, so the rows stay on disk in one form or
        // the other if writing the final table fails.
        csv.commit();
    }
    journal.reset();

    // Every picture the grid makes; none fitting the grid is an error only when --plot asks.
    Pictures pictures;
    // A shard holds only part of the grid, so it draws nothing. An interrupted sweep still gets
    // pictures of its finished rows.
    if (!options.shard && !rows.empty() && pictures_wanted(options.no_plot, options.plot))
        pictures = write_pictures(stem, {csv_path, context.plots_dir}, rows, chains);
    const std::vector<std::string> &plot_paths = pictures.paths;

    // An interrupt during the plot counts as well.
    const bool interrupted = outcome.interrupted || platform::interrupt_requested();
    nlohmann::ordered_json meta;
    meta["kisslab_version"] = context.version;
    meta["command_line"] = context.argv;
    meta["started_utc"] = started;
    meta["ended_utc"] = utc_timestamp();
    meta["status"] = interrupted ? "interrupted" : "complete";
    // The size of the full grid even in a shard; the shard's own share is recorded under "shard".
    meta["points_planned"] = grid_points;
    meta["points_finished"] = rows.size();
    meta["grid_digest"] = digest;
    if (options.shard) {
        meta["shard"]["index"] = options.shard->index;
        meta["shard"]["count"] = options.shard->count;
        meta["shard"]["points_planned"] = points.size();
        // Matches the CSV row by row: entry k is the grid index of data row k.
        meta["shard"]["points"] = row_points;
    }
    meta["seed"] = options.seed;
    meta["lengths"] = options.lengths;
    meta["framing"] = framing_name(options.framing.framing);
    meta["limits"] = limits_json(options.limits, options.time_budget);
    meta["workers"] = std::min<size_t>(run.jobs, points.size());
    meta["modules_dir"] = context.dist_dir;
    meta["csv"] = csv_path;
    meta["plots"] = plot_paths;
    {
        // Written after the CSV and the pictures, because it names both and reports whether the
        // run was complete.
        AtomicFile file(meta_path);
        file.write(meta.dump(2) + "\n");
        file.commit();
    }

    if (options.json) {
        nlohmann::ordered_json summary;
        summary["type"] = "summary";
        // The summary is the metadata on one line, with type first so a reader can tell it from
        // the point lines.
        for (const auto &[key, value] : meta.items())
            summary[key] = value;
        write_stream(stdout, summary.dump() + "\n", "standard output");
    } else {
        print_table(stdout, rows);
        // Guards the division when no point finished. For example, 1000 frames of 100 bytes are
        // 784000 bits; in 0.01 s of simulation that is 78.4 Mb/s.
        if (total_seconds > 0)
            std::printf(
                "simulation: %.1f useful Mb/s per worker on average (payload, FCS excluded)\n",
                total_bits / total_seconds / 1e6);
        if (interrupted)
            std::printf("interrupted: %zu of %zu points finished; the others are left out\n",
                        rows.size(), points.size());
        if (options.shard)
            std::printf("shard %u/%u: merge it with the others (kisslab merge)\n",
                        options.shard->index, options.shard->count);
        std::printf("CSV:  %s\nmeta: %s\n", csv_path.c_str(), meta_path.c_str());
        for (const auto &path : plot_paths)
            std::printf("plot: %s\n", path.c_str());
    }
    check_stream(stdout, "standard output");
    const bool plot_failed = report_pictures(pictures, options.plot);
    // An interrupt outranks failed points and pictures: the exit code is 130 even if some points
    // had errors.
    if (interrupted)
        return EXIT_INTERRUPTED;
    return failed == 0 && !plot_failed ? EXIT_OK : EXIT_RUN_FAILURE;
}

// A repeatable option: each use read by `read`.
void add_repeatable(CLI::App *app, const std::string &name, const std::string &help,
                    const TextRead &read) {
    // CLI11 gathers the uses of the option into one vector, and the callback hands them to `read`
    // one at a time. `read` and `name` are captured by value because parsing happens after this
    // function has returned. allow_extra_args(false) limits each use to one value, so a second set
    // of parameters needs the option again.
    app->add_option_function<std::vector<std::string>>(
           name,
           [read, name](const std::vector<std::string> &texts) {
               for (const auto &text : texts)
                   read(text, name);
           },
           help)
        ->allow_extra_args(false)
        ->type_name("PARAMS");
}

} // namespace

// The callbacks keep a plain reference into the options, so the object must outlive this function.
// It is therefore held by a shared_ptr, which is handed to on_chosen at the end.
void add_sweep_command(CLI::App &app, CommandRun &run) {
    auto options = std::make_shared<SweepCommandOptions>();
    SweepCommandOptions &o = *options;
    auto *command =
        app.add_subcommand("sweep", "Modules x channel parameters: table, CSV and plot");
    add_read(command, "--modules",
             "Comma-separated modules, NAME@DEPTH for an interleaving depth, MODULE+flipcount for "
             "a meter after decoding; all: every built deliverable and none",
             "LIST",
             [&o](const std::string &text, const std::string &what) {
                 // Assignment replaces the default "all"; a given list is not added to it.
                 o.modules = parse_module_list(text, what);
             })
        ->default_str("all");
    add_read(command, "--bsc", "Bit error probabilities: a,b,c or lo..hi:n (logarithmic)", "VALUES",
             [&o](const std::string &text, const std::string &what) {
                 // The true flag goes with the logarithmic range in the help text; the dB lists
                 // below pass false for linear steps.
                 o.bsc = parse_value_list(text, what, true, parse_probability);
             });
    add_read(command, "--ebn0", "Eb/N0 in dB: a,b,c or lo..hi:n (linear)", "VALUES",
             [&o](const std::string &text, const std::string &what) {
                 o.ebn0 = parse_value_list(text, what, false, parse_finite);
             });
    add_modem(command, o.modem);
    add_read(command, "--snr",
             "With --modem: signal-to-noise ratios in dB: a,b,c or lo..hi:n (linear)", "VALUES",
             [&o](const std::string &text, const std::string &what) {
                 o.snr_db = parse_value_list(text, what, false, parse_finite);
             });
    add_repeatable(command, "--ge",
                   "Gilbert-Elliott channel pg=P,pb=P,burst=BITS,gap=BITS or ...,gb=P,bg=P "
                   "(repeatable)",
                   [&o](const std::string &text, const std::string &what) {
                       o.ge.push_back(read_burst_channel(text, what));
                   });
    add_repeatable(command, "--ge-family",
                   "Burst channels of one mean bit error probability: "
                   "pg=P,pb=P,p=MEAN,bursts=LO..HI:N (repeatable)",
                   [&o](const std::string &text, const std::string &what) {
                       const auto family = read_burst_family(text, what);
                       // Appends, as --ge does, so both options can be combined and add to the
                       // same list of channels.
                       o.ge.insert(o.ge.end(), family.begin(), family.end());
                   });
    add_framing(command, o.framing);
    add_read(command, "--length", "Frame lengths in bytes, FCS included: a,b,c (4 to 1365)",
             "BYTES",
             [&o](const std::string &text, const std::string &what) {
                 // Drops the default of 100 before the given lengths are added.
                 o.lengths.clear();
                 for (uint64_t length : parse_whole_list(text, what, 4, 1365, WholeForm::Digits))
                     o.lengths.push_back(static_cast<int>(length));
             })
        ->default_str("100");
    add_depth(command, o.depth,
              "Interleaving depth of the modules that have one (0 to 65535; 2 to 64 interleave)");
    add_seed(command, o.seed, "Seed of the run; each point derives its own");
    add_limits(command, o.limits);
    add_workers(command, o.time_budget, o.jobs,
                "Seconds for the whole sweep: points still running then are cut short (0: none)");
    add_output(command, o.out_dir, o.name, "the CSV, its metadata and the plot");
    add_plot_flags(command, o.no_plot, o.plot);
    command->add_flag("--json", o.json,
                      "JSON lines on standard output: one per point as it finishes, then a "
                      "summary, instead of the table");
    add_read(command, "--shard",
             "Run only shard K of N of the grid (K/N), to be merged with the others; no plot",
             "K/N", [&o](const std::string &text, const std::string &what) {
                 o.shard = parse_shard(text, what);
             });
    // Pairs the options with their check and their run function; both take the same filled
    // SweepCommandOptions.
    on_chosen<SweepCommandOptions>(command, run, options, run_sweep_command, check_sweep);
}

} // namespace kf::lab
