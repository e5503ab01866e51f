#pragma once
// The grid of a sweep or of advice: chains x channels x frame lengths, run in parallel into
// report rows.
#include "lab/report/report.h"

#include <string>
#include <vector>

namespace kf::lab {

struct GridChain {
    Chain chain;
    int depth = -1; // typed into the depth field; -1 where the module has none
};

// Every built coding module and none; those with a depth field once per depth of `depths`.
std::vector<GridChain> coding_modules(const std::string &dist_dir, const std::vector<int> &depths);

struct GridSetup {
    std::vector<int> lengths = {100};
    Framing framing = Framing::Raw;
    bool deliver_partial = false;
    Limits limits;
    uint64_t seed = 1;
    unsigned jobs = 0; // 0: one per processor
    double time_budget = 0;
};

std::vector<PointSetup> grid_points(const std::vector<GridChain> &chains,
                                    const std::vector<ChannelParams> &channels,
                                    const GridSetup &setup);
// Runs the points (announcing them on standard error) and makes the rows of those that
// finished; `interrupted` tells whether an interrupt stopped the others.
std::vector<ReportRow> run_grid(const std::vector<PointSetup> &points, const GridSetup &setup,
                                bool &interrupted);

} // namespace kf::lab
