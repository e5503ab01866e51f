// Runs every benchmark, then prints the summary of ratios and targets with PASS or FAIL. A
// missed target is reported, not an error: the exit status is 0 (1 for a setup or argument
// failure).
#include "bench_summary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace kf::bench {
namespace {

std::map<std::string, std::vector<double>> &samples() {
    static std::map<std::string, std::vector<double>> s;
    return s;
}

// Medians that the library computed over the repetitions (all that is reported when only
// aggregates are shown).
std::map<std::string, double> &medians() {
    static std::map<std::string, double> m;
    return m;
}

std::vector<SummaryRule> &rules() {
    static std::vector<SummaryRule> r;
    return r;
}

// Console output, and the real time per pass of every run kept for the medians.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &r : runs) {
            if (r.error_occurred) {
                continue;
            }
            const double ns =
                r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                samples()[r.run_name.function_name].push_back(ns);
            } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians()[r.run_name.function_name] = ns;
            }
        }
    }
};

} // namespace

double median_ns(const std::string &name) {
    if (const auto aggregate = medians().find(name); aggregate != medians().end()) {
        return aggregate->second;
    }
    const auto found = samples().find(name);
    if (found == samples().end() || found->second.empty()) {
        return -1;
    }
    std::vector<double> v = found->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void add_summary(SummaryRule rule) {
    rules().push_back(std::move(rule));
}

} // namespace kf::bench

int main(int argc, char **argv) {
    kf::bench::register_rs_benchmarks();
    kf::bench::register_path_benchmarks();
    kf::bench::register_module_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    kf::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kf::bench::release_module_benchmarks();
    benchmark::Shutdown();

    int missed = 0;
    int checked = 0;
    std::printf("\nSummary (medians of the repetitions)\n");
    std::printf("%-44s %26s  %-14s %s\n", "case", "figure", "target", "result");
    for (const auto &rule : kf::bench::rules()) {
        for (const auto &line : rule()) {
            const char *result = line.target.empty() ? "" : (line.ok ? "PASS" : "FAIL");
            std::printf("%-44s %26s  %-14s %s\n", line.label.c_str(), line.value.c_str(),
                        line.target.c_str(), result);
            if (!line.target.empty()) {
                ++checked;
                missed += line.ok ? 0 : 1;
            }
        }
    }
    std::printf("\n%d of %d targets met\n", checked - missed, checked);
    return 0;
}
