#include "sweep.h"

#include "threads.h"
#include "progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace kf::lab {
namespace {

bool parse_number(const std::string &text, double &value) {
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

} // namespace

bool parse_values(const std::string &text, bool log, std::vector<double> &values,
                  std::string &error) {
    values.clear();
    const auto dots = text.find("..");
    if (dots != std::string::npos) {
        const auto colon = text.find(':', dots);
        double lo = 0, hi = 0, count = 0;
        if (colon == std::string::npos || !parse_number(text.substr(0, dots), lo) ||
            !parse_number(text.substr(dots + 2, colon - dots - 2), hi) ||
            !parse_number(text.substr(colon + 1), count) || count < 1 ||
            count != std::floor(count)) {
            error = "expected lo..hi:count, got '" + text + "'";
            return false;
        }
        if (log && (lo <= 0 || hi <= 0)) {
            error = "a logarithmic range needs positive ends: '" + text + "'";
            return false;
        }
        const int n = static_cast<int>(count);
        for (int i = 0; i < n; ++i) {
            const double f = n == 1 ? 0 : static_cast<double>(i) / (n - 1);
            values.push_back(log ? lo * std::pow(hi / lo, f) : lo + (hi - lo) * f);
        }
        return true;
    }
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        double v = 0;
        if (!parse_number(item, v)) {
            error = "not a number: '" + item + "'";
            return false;
        }
        values.push_back(v);
    }
    if (values.empty()) {
        error = "no values in '" + text + "'";
        return false;
    }
    return true;
}

std::vector<PointResult> run_sweep(std::vector<PointSetup> points, const SweepOptions &options) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const unsigned total = static_cast<unsigned>(points.size());
    const unsigned jobs = std::max(1u, std::min(options.jobs, total));
    std::vector<PointResult> results(points.size());
    std::atomic<unsigned> next{0};
    std::atomic<unsigned> done{0};
    std::atomic<uint64_t> frames{0};

    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    auto worker = [&] {
        for (;;) {
            const unsigned i = next.fetch_add(1);
            if (i >= total)
                return;
            PointSetup &setup = points[i];
            if (options.time_budget > 0) {
                // A point may run until the budget is spent; once it is, every point still
                // gets a quarter of an even share. A sweep that fits its budget is never cut.
                const double least = 0.25 * options.time_budget * jobs / total;
                const double share = std::max(options.time_budget - elapsed(), least);
                setup.limits.seconds =
                    setup.limits.seconds > 0 ? std::min(setup.limits.seconds, share) : share;
            }
            results[i] = run_point(setup, &frames);
            done.fetch_add(1);
        }
    };

    ProgressBar bar(stderr);
    const bool show = options.progress && bar.active();
    platform::run_threads(jobs + (show ? 1 : 0), [&](unsigned index) {
        if (index < jobs) {
            worker();
            return;
        }
        while (done.load() < total) {
            bar.draw(done.load(), total, frames.load(), elapsed());
            platform::sleep_ms(200);
        }
        bar.finish();
    });
    return results;
}

} // namespace kf::lab
