/*
 * Builds a grid of test points from coding chains, channels and frame lengths, runs it and turns
 * the results into report rows. coding_modules supplies the chains, grid_points crosses them with
 * the channels and lengths, and run_grid hands the points to the sweep. The points passed to
 * run_grid also label its rows, matched to the results by index.
 */
#include "lab/link/grid.h"

#include "lab/cli/commands.h"
#include "lab/link/sweep.h"

#include <algorithm>
#include <cstdio>

namespace kf::lab {

std::vector<GridChain> coding_modules(const std::string &dist_dir, const std::vector<int> &depths) {
    std::vector<GridChain> chains;
    std::string error;
    std::vector<std::string> names;
    for (const auto &name : known_module_names()) {
        ModuleRef ref;
        // Modules that cannot be probed and meters are passed over without a message.
        if (probe_module(dist_dir, name, ref, error) && !ref.meter)
            names.push_back(name);
    }
    // Adds the chain named "none" beside the probed modules.
    names.push_back("none");
    for (const auto &name : names) {
        GridChain c;
        if (!resolve_chain(dist_dir, name, c.chain, error))
            continue;
        if (!c.chain.codec.has_depth) {
            chains.push_back(c);
            continue;
        }
        // A chain with a depth is entered once per depth, so an empty depths drops it from the
        // grid.
        for (int depth : depths) {
            c.depth = depth;
            chains.push_back(c);
        }
    }
    return chains;
}

std::vector<PointSetup> grid_points(const std::vector<GridChain> &chains,
                                    const std::vector<ChannelParams> &channels,
                                    const GridSetup &setup) {
    std::vector<PointSetup> points;
    for (int length : setup.lengths)
        for (const auto &c : chains)
            for (const auto &channel : channels) {
                PointSetup point;
                point.chain = c.chain;
                point.depth = c.depth;
                point.channel = channel;
                point.length = length;
                point.framing = setup.framing;
                point.deliver_partial = setup.deliver_partial;
                point.limits = setup.limits;
                // Chains without a depth use -1, which keeps them apart from depth 0; a negative
                // depth is seeded like 0.
                point.seed = seed_for_point(setup.seed, c.chain.name(), channel, length,
                                            c.chain.codec.has_depth ? std::max(c.depth, 0) : -1);
                points.push_back(point);
            }
    return points;
}

std::vector<ReportRow> run_grid(const std::vector<PointSetup> &points, const GridSetup &setup,
                                bool &interrupted) {
    SweepOptions run;
    std::string note;
    run.jobs = choose_workers(setup.jobs, note);
    if (!note.empty())
        std::fprintf(stderr, "kisslab: %s\n", note.c_str());
    run.time_budget = setup.time_budget;
    std::fprintf(stderr, "kisslab: %zu points on %u workers\n", points.size(),
                 std::min<unsigned>(run.jobs, static_cast<unsigned>(points.size())));
    std::fflush(stderr); // shown before the run, also where standard error is buffered
    const SweepOutcome outcome = run_sweep(points, run);
    interrupted = outcome.interrupted;
    std::vector<ReportRow> rows;
    // Unfinished points get no row, so rows may be shorter than points but keeps their order.
    for (size_t i = 0; i < points.size(); ++i)
        if (outcome.finished[i])
            rows.push_back(make_row(points[i], outcome.results[i]));
    return rows;
}

} // namespace kf::lab
