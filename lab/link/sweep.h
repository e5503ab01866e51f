#pragma once
// A sweep: the grid of modules and channel parameters, run in parallel.
#include "lab/link/simulation.h"

#include <functional>
#include <string>
#include <vector>

namespace kf::lab {

// Values of a parameter: "a,b,c", or "lo..hi:n" for n values from lo to hi, spaced evenly on a
// logarithmic scale (log = true) or a linear one; every value finite.
bool parse_values(const std::string &text, bool log, std::vector<double> &values,
                  std::string &error);

struct SweepOptions {
    unsigned jobs = 1;
    double time_budget = 0; // seconds for the whole sweep (a deadline); 0: none
    bool progress = true;   // a bar on standard error when it is a terminal
    // Called on one thread, the caller's monitor, for each point as it finishes, in the order
    // the points finish. An exception it throws stops the sweep at the next frame boundary and
    // comes out of run_sweep once every worker has stopped.
    std::function<void(size_t index, const PointResult &result)> on_finished;
};

struct SweepOutcome {
    std::vector<PointResult> results;
    std::vector<bool> finished; // ran to one of its limits (not interrupted, not left out)
    bool interrupted = false;   // an interrupt stopped the sweep
    size_t finished_count() const;
};

// Worker threads for `requested` (0: one per processor). Where the platform's windows cannot be
// used from several threads at once (Wine), 0 means one worker; `note` then says so, or warns
// when more than one was asked for. Empty `note` otherwise.
unsigned choose_workers(unsigned requested, std::string &note);

// Runs every point; each worker thread loads its own copies of the modules. A point's result
// depends on its setup (and seed) alone, except where a time limit stops it. An interrupt
// (platform::interrupt_requested) stops every worker at a frame boundary; the points that had
// finished by then keep their results.
SweepOutcome run_sweep(std::vector<PointSetup> points, const SweepOptions &options);

} // namespace kf::lab
