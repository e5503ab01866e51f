// Shared by the benchmark sources: median real time per benchmark case and the summary of
// ratios with their targets.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace kf::bench {

// Median real time in nanoseconds of one pass of a case (its repetitions' median, or the single
// run's time); negative when the case did not run.
double median_ns(const std::string &name);

// A summary line: computed from the medians after every case has run. ok is false when the
// line has a target and misses it.
struct SummaryLine {
    std::string label;
    std::string value;
    std::string target; // empty: reported, no target
    bool ok = true;
};
using SummaryRule = std::function<std::vector<SummaryLine>()>;
void add_summary(SummaryRule rule);

void register_rs_benchmarks();
void register_path_benchmarks();
void register_module_benchmarks();
// Closes and unloads the modules, before the window layer's own state goes at exit.
void release_module_benchmarks();

} // namespace kf::bench
