// kf_module_bench: the modules through their exports, timed by our own loop so that the same
// program runs natively on the .so files and under Wine on the DLLs. The window text calls are
// answered in process (text_calls.h). Prints one line per case: "case <name> <median ns per
// call> <frame bytes per call>". Exit status 0; 1 for a bad argument or a module that cannot be
// loaded or gives wrong output.
//   kf_module_bench --dist DIR [--rounds N] [--min-time SECONDS] [--only PREFIX]
// Every case of the workload (fecweave at every depth and frame length it has), or with --only
// the cases whose names begin with PREFIX.
#include "module_workload.h"
#include "text_calls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using kf::bench::ModuleCase;
using kf::bench::ModuleWorkload;
using kf::bench::Work;
using Clock = std::chrono::steady_clock;

// The work compared between the DLLs and the .so files: the cases whose names begin with only.
std::vector<ModuleCase> compared_cases(const std::string &only) {
    std::vector<ModuleCase> picked;
    for (const auto &c : kf::bench::default_module_cases())
        if (c.name.compare(0, only.size(), only) == 0)
            picked.push_back(c);
    return picked;
}

bool parse_number(const char *text, double low, double high, double &value) {
    char *end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= low && value <= high;
}

int usage(const char *why) {
    std::fprintf(stderr,
                 "kf_module_bench: %s\nusage: kf_module_bench --dist DIR [--rounds N (1-1000)] "
                 "[--min-time SECONDS (0.001-10)] [--only PREFIX]\n",
                 why);
    return 1;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv) {
    std::string dist, only;
    double rounds = 15, min_time = 0.02;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage(("missing value after " + arg).c_str());
        const char *value = argv[++i];
        if (arg == "--dist")
            dist = value;
        else if (arg == "--only")
            only = value;
        else if (arg == "--rounds"     ? !parse_number(value, 1, 1000, rounds)
                 : arg == "--min-time" ? !parse_number(value, 0.001, 10, min_time)
                                       : true)
            return usage(("bad option or value: " + arg + " " + value).c_str());
    }
    if (dist.empty())
        return usage("--dist is required");

    std::vector<std::unique_ptr<ModuleWorkload>> loads;
    const auto cases = compared_cases(only);
    if (cases.empty())
        return usage(("no case begins with " + only).c_str());
    for (const auto &c : cases) {
        std::string error;
        auto w = ModuleWorkload::create(dist, c, error);
        if (w)
            error = w->check();
        if (!error.empty()) {
            std::fprintf(stderr, "kf_module_bench: %s\n", error.c_str());
            return 1;
        }
        loads.push_back(std::move(w));
    }
    std::string error;
    if (!kf::platform::answer_text_calls_in_process(error)) {
        std::fprintf(stderr, "kf_module_bench: %s\n", error.c_str());
        return 1;
    }

    // Calls per sample: enough for min_time.
    std::vector<long> calls(loads.size(), 1);
    for (size_t i = 0; i < loads.size(); ++i) {
        for (;;) {
            const auto start = Clock::now();
            for (long k = 0; k < calls[i]; ++k)
                loads[i]->run();
            if (seconds(Clock::now() - start) >= min_time || calls[i] > (1L << 24))
                break;
            calls[i] *= 2;
        }
    }
    // Every round times every case once, in a new order.
    std::vector<std::vector<double>> samples(loads.size());
    std::vector<size_t> order(loads.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937 rng(1);
    for (int round = 0; round < static_cast<int>(rounds); ++round) {
        std::shuffle(order.begin(), order.end(), rng);
        for (const size_t i : order) {
            const auto start = Clock::now();
            for (long k = 0; k < calls[i]; ++k)
                loads[i]->run();
            samples[i].push_back(seconds(Clock::now() - start) * 1e9 /
                                 static_cast<double>(calls[i]));
        }
    }
    for (size_t i = 0; i < loads.size(); ++i) {
        auto &s = samples[i];
        std::sort(s.begin(), s.end());
        const double median =
            s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
        const ModuleCase &c = loads[i]->info();
        std::printf("case %s %.0f %d\n", c.name.c_str(), median, c.frames * c.length);
    }
    return 0;
}
