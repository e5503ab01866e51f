// kisslab sweep: modules x channel parameters x frame lengths, in parallel; table, CSV and
// the pictures the grid makes.
#include "commands.h"
#include "grid.h"
#include "plot.h"
#include "report.h"
#include "sweep.h"

#include <cstdio>
#include <filesystem>

namespace kf::lab {
namespace {

bool sweep_channels(const SweepCommandOptions &options, std::vector<ChannelParams> &channels,
                    std::string &error) {
    std::vector<double> values;
    if (!options.bsc.empty()) {
        if (!parse_values(options.bsc, true, values, error)) {
            error = "--bsc: " + error;
            return false;
        }
        for (double p : values) {
            if (p < 0 || p > 1) {
                error = "--bsc: a probability is in [0, 1]";
                return false;
            }
            ChannelParams c;
            c.kind = ChannelKind::BinarySymmetric;
            c.p = p;
            channels.push_back(c);
        }
    }
    if (!options.ebn0.empty()) {
        if (!parse_values(options.ebn0, false, values, error)) {
            error = "--ebn0: " + error;
            return false;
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
            error = "--ge: " + error;
            return false;
        }
        channels.push_back(c);
    }
    for (const auto &text : options.ge_family) {
        std::vector<ChannelParams> family;
        if (!parse_burst_family(text, family, error)) {
            error = "--ge-family: " + error;
            return false;
        }
        channels.insert(channels.end(), family.begin(), family.end());
    }
    if (channels.empty()) {
        error = "no channel: give --bsc, --ebn0, --ge or --ge-family";
        return false;
    }
    return true;
}

void report_picture(PlotOutcome outcome, const std::string &message, bool quiet_if_nothing) {
    if (outcome == PlotOutcome::Drawn)
        std::printf("plot: %s\n", message.c_str());
    else if (outcome == PlotOutcome::Failed || !quiet_if_nothing)
        std::fprintf(stderr, "kisslab: no plot: %s\n", message.c_str());
}

} // namespace

int command_sweep(const std::string &dist_dir, const SweepCommandOptions &options) {
    std::string error;
    std::vector<GridChain> chains;
    std::vector<ChannelParams> channels;
    GridSetup grid;
    if (!resolve_modules(dist_dir, options.modules, options.depth, chains, error) ||
        !sweep_channels(options, channels, error) ||
        !framing_from_options(options.framing, grid.framing, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return 2;
    }
    grid.lengths = options.lengths;
    grid.deliver_partial = options.framing.deliver_partial;
    grid.limits = options.limits;
    grid.seed = options.seed;
    grid.jobs = options.jobs;
    grid.time_budget = options.time_budget;
    const std::vector<PointSetup> points = grid_points(chains, channels, grid);
    const std::vector<ReportRow> rows = run_grid(points, grid);

    double total_bits = 0, total_seconds = 0;
    int failed = 0;
    for (const auto &row : rows) {
        failed += row.result.error.empty() ? 0 : 1;
        total_bits += row.result.frames * (row.length - 2) * 8.0;
        total_seconds += row.result.seconds;
    }
    print_table(stdout, rows);
    if (total_seconds > 0)
        std::printf("simulation: %.1f useful Mb/s per worker on average (payload, FCS excluded)\n",
                    total_bits / total_seconds / 1e6);

    std::error_code ec;
    std::filesystem::create_directories(options.out_dir, ec);
    const std::string stem = (std::filesystem::path(options.out_dir) / options.name).string();
    const std::string csv_path = stem + ".csv";
    std::FILE *csv = std::fopen(csv_path.c_str(), "w");
    if (csv == nullptr) {
        std::fprintf(stderr, "kisslab: cannot write %s\n", csv_path.c_str());
        return 1;
    }
    write_csv(csv, rows);
    if (std::ferror(csv) != 0 || std::fclose(csv) != 0) {
        std::fprintf(stderr, "kisslab: cannot write %s\n", csv_path.c_str());
        return 1;
    }
    std::printf("CSV:  %s\n", csv_path.c_str());
    if (options.plot) {
        std::vector<Chain> plain;
        for (const auto &c : chains)
            plain.push_back(c.chain);
        std::string message;
        PlotOutcome main = write_plot(stem, rows, plain, message);
        const bool drew_main = main == PlotOutcome::Drawn;
        report_picture(main, message, true);
        PlotOutcome bursts = write_burst_plot(stem + "-bursts", rows, message);
        report_picture(bursts, message, true);
        PlotOutcome depths = write_depth_plot(stem + "-depths", rows, message);
        report_picture(depths, message, true);
        if (!drew_main && bursts != PlotOutcome::Drawn && depths != PlotOutcome::Drawn &&
            main == PlotOutcome::NothingToPlot)
            std::fprintf(stderr,
                         "kisslab: no plot: give several --bsc or --ebn0 values, a --ge-family, "
                         "or a module at several depths\n");
    }
    return failed == 0 ? 0 : 1;
}

} // namespace kf::lab
