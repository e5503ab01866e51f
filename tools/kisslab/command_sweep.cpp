// kisslab sweep: modules x channel parameters, in parallel; table, CSV and plot.
#include "commands.h"
#include "threads.h"
#include "modules.h"
#include "plot.h"
#include "report.h"
#include "sweep.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kf::lab {
namespace {

// One item of the module list. The chain may name several modules joined by "+", and a depth of -1
// means that the item named none.
struct ModuleEntry {
    std::string chain; // "fecweave", "fecplain+flipcount"
    int depth = -1;    // from "name@depth"
};

// Splits at commas and skips empty items. The word "all" sets the flag instead of making an entry,
// so "all,fecweave@4" gives all = true and one entry, fecweave at depth 4.
std::vector<ModuleEntry> split_modules(const std::string &text, bool &all) {
    std::vector<ModuleEntry> entries;
    std::stringstream items(text);
    std::string item;
    all = false;
    while (std::getline(items, item, ',')) {
        if (item.empty())
            continue;
        if (item == "all") {
            all = true;
            continue;
        }
        ModuleEntry entry;
        // Without an "@", find returns npos and substr(0, npos) takes the whole item as the chain.
        const auto at = item.find('@');
        entry.chain = item.substr(0, at);
        if (at != std::string::npos)
            entry.depth = std::atoi(item.c_str() + at + 1);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

// Builds the lists of chains and channels, crosses them into points, runs these in parallel and
// reports the rows. A bad option ends the command with 2 before any point is run.
int command_sweep(const std::string &dist_dir, const SweepCommandOptions &options) {
    std::string error;
    bool all = false;
    std::vector<ModuleEntry> entries = split_modules(options.modules, all);
    if (all) {
        // Every deliverable that is built, and no coding.
        std::vector<ModuleEntry> present;
        // A module that cannot be probed is skipped with a message, since "all" means what is
        // there. A module named explicitly has to resolve, or the command stops.
        for (const auto &name : known_module_names()) {
            ModuleRef ref;
            if (probe_module(dist_dir, name, ref, error))
                present.push_back({name, -1});
            else
                std::fprintf(stderr, "kisslab: skipping %s\n", error.c_str());
        }
        present.push_back({"none", -1});
        // The expanded list goes in front and duplicates stay: "all,fecweave@8" runs fecweave once
        // at the general depth and once at 8.
        entries.insert(entries.begin(), present.begin(), present.end());
    }
    // chains and depths run in parallel: entry m of one belongs to entry m of the other, so both
    // grow together.
    std::vector<Chain> chains;
    std::vector<int> depths;
    for (const auto &entry : entries) {
        Chain chain;
        if (!resolve_chain(dist_dir, entry.chain, chain, error)) {
            std::fprintf(stderr, "kisslab: %s\n", error.c_str());
            return 2;
        }
        chains.push_back(chain);
        // The depth of the item wins over the general one, and "@0" counts as given because only
        // negative values mean unset.
        depths.push_back(entry.depth >= 0 ? entry.depth : options.depth);
    }

    // The three kinds of channel add up here, unlike in simulate, where only one may be given. Two
    // --bsc values, three --ebn0 values and one --ge make six channels.
    std::vector<ChannelParams> channels;
    std::vector<double> values;
    if (!options.bsc.empty()) {
        if (!parse_values(options.bsc, true, values, error)) {
            std::fprintf(stderr, "kisslab: --bsc: %s\n", error.c_str());
            return 2;
        }
        for (double p : values) {
            ChannelParams c;
            c.kind = ChannelKind::BinarySymmetric;
            c.p = p;
            channels.push_back(c);
        }
    }
    if (!options.ebn0.empty()) {
        if (!parse_values(options.ebn0, false, values, error)) {
            std::fprintf(stderr, "kisslab: --ebn0: %s\n", error.c_str());
            return 2;
        }
        for (double db : values) {
            ChannelParams c;
            c.kind = ChannelKind::Awgn;
            c.ebn0_db = db;
            channels.push_back(c);
        }
    }
    for (const auto &text : options.ge) {
        ChannelParams c;
        if (!parse_gilbert_elliott(text, c, error)) {
            std::fprintf(stderr, "kisslab: --ge: %s\n", error.c_str());
            return 2;
        }
        channels.push_back(c);
    }
    if (channels.empty()) {
        std::fprintf(stderr, "kisslab: no channel: give --bsc, --ebn0 or --ge\n");
        return 2;
    }

    std::vector<PointSetup> points;
    // Channels vary fastest, so the points of one module lie next to each other in the table and
    // the CSV.
    for (size_t m = 0; m < chains.size(); ++m)
        for (const auto &channel : channels) {
            PointSetup setup;
            setup.chain = chains[m];
            // The general depth is dropped without a message for a chain that has no depth field,
            // so one --depth can serve a mixed list.
            setup.depth = chains[m].codec.has_depth ? depths[m] : -1;
            setup.channel = channel;
            setup.length = options.length;
            setup.limits = options.limits;
            // Built from the same parts as in command_simulate, so a point keeps its seed whatever
            // else is in the sweep.
            setup.seed =
                seed_for_point(options.seed, setup.chain.name(), channel, setup.length,
                               setup.chain.codec.has_depth ? std::max(setup.depth, 0) : -1);
            points.push_back(setup);
        }

    SweepOptions run;
    // A job count of 0 stands for one worker per processor.
    run.jobs = options.jobs != 0 ? options.jobs : platform::processor_count();
    run.time_budget = options.time_budget;
    std::fprintf(stderr, "kisslab: %zu points (%zu modules x %zu channels) on %u workers\n",
                 points.size(), chains.size(), channels.size(),
                 std::min<unsigned>(run.jobs, static_cast<unsigned>(points.size())));
    const std::vector<PointResult> results = run_sweep(points, run);

    std::vector<ReportRow> rows;
    double total_bits = 0, total_seconds = 0;
    int failed = 0;
    // results[i] is read as the result of points[i], so run_sweep has to return results in the
    // order of the points, not in the order they finish.
    for (size_t i = 0; i < points.size(); ++i) {
        rows.push_back(make_row(points[i], results[i]));
        failed += results[i].error.empty() ? 0 : 1;
        // The two FCS bytes are not payload: a frame of 100 bytes counts as 98 * 8 = 784 bits.
        total_bits += results[i].frames * (points[i].length - 2) * 8.0;
        total_seconds += results[i].seconds;
    }
    print_table(stdout, rows);
    // total_seconds adds up the time of each point, not the elapsed time, so the quotient is a
    // rate per worker. The test avoids a division by zero.
    if (total_seconds > 0)
        std::printf("simulation: %.1f useful Mb/s per worker on average (payload, FCS excluded)\n",
                    total_bits / total_seconds / 1e6);

    std::error_code ec;
    // With an error_code the call does not throw. If the directory could not be made, that shows
    // when the CSV file fails to open below.
    std::filesystem::create_directories(options.out_dir, ec);
    const std::string stem = (std::filesystem::path(options.out_dir) / options.name).string();
    const std::string csv_path = stem + ".csv";
    if (std::FILE *csv = std::fopen(csv_path.c_str(), "w")) {
        write_csv(csv, rows);
        std::fclose(csv);
        std::printf("CSV:  %s\n", csv_path.c_str());
    } else {
        std::fprintf(stderr, "kisslab: cannot write %s\n", csv_path.c_str());
        return 1;
    }
    // The plot is an extra: if it fails, a message says so and the exit code stays as it is,
    // whereas a missing CSV ends the command with 1.
    if (options.plot) {
        std::string message;
        if (write_plot(stem, rows, chains, message))
            std::printf("plot: %s\n", message.c_str());
        else
            std::fprintf(stderr, "kisslab: no plot: %s\n", message.c_str());
    }
    // Failed points are still in the table and the CSV; the exit code tells a script that there
    // were some.
    return failed == 0 ? 0 : 1;
}

} // namespace kf::lab
