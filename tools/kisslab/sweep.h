#pragma once
// A sweep: the grid of modules and channel parameters, run in parallel.
#include "simulation.h"

#include <string>
#include <vector>

namespace kf::lab {

// Values of a parameter: "a,b,c", or "lo..hi:n" for n values from lo to hi, spaced evenly on a
// logarithmic scale (log = true) or a linear one.
bool parse_values(const std::string &text, bool log, std::vector<double> &values,
                  std::string &error);

struct SweepOptions {
    unsigned jobs = 1;
    double time_budget = 0; // seconds for the whole sweep (a deadline); 0: none
    bool progress = true;   // a bar on standard error when it is a terminal
};

// Runs every point; each worker thread loads its own copies of the modules. A point's result
// depends on its setup (and seed) alone, except where a time limit stops it.
std::vector<PointResult> run_sweep(std::vector<PointSetup> points, const SweepOptions &options);

} // namespace kf::lab
