/*
 * Runs the points of a sweep on worker threads while one more thread watches them. Workers claim
 * points through a shared counter and publish each result through the point's state; the monitor
 * picks up results, calls on_finished, draws the progress bar and turns an interrupt into the
 * shared stop flag. run_sweep returns or rethrows only after run_threads has come back, as the
 * threads work on its local variables.
 */
#include "lab/link/sweep.h"

#include "host_system.h"
#include "lab/cli/progress.h"
#include "lab/cli/validate.h"
#include "threads.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace kf::lab {

// A UsageError of the parser becomes a false return with its text in error. values is assigned
// only once the whole list is parsed, so on failure it keeps its old contents.
bool parse_values(const std::string &text, bool log, std::vector<double> &values,
                  std::string &error) {
    try {
        values = parse_value_list(text, "values", log, [](std::string_view t, std::string_view w) {
            return parse_finite(t, w);
        });
        return true;
    } catch (const UsageError &e) {
        error = e.what();
        return false;
    }
}

size_t SweepOutcome::finished_count() const {
    return static_cast<size_t>(std::count(finished.begin(), finished.end(), true));
}

unsigned choose_workers(unsigned requested, std::string &note) {
    note.clear();
    if (platform::windows_on_several_threads())
        return requested != 0 ? requested : platform::processor_count();
    if (requested == 0) {
        note = "note: one worker, as Wine's window code is not safe from several threads at "
               "once; --jobs asks for more";
        return 1;
    }
    if (requested > 1)
        note = "warning: under Wine several workers may crash or hang in Wine's window code; "
               "--jobs 1 is safe";
    return requested;
}

SweepOutcome run_sweep(std::vector<PointSetup> points, const SweepOptions &options) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const size_t total = points.size();
    const unsigned jobs =
        std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(total)));
    SweepOutcome outcome;
    // Sized before any worker starts, so each can write its own element without the vector moving.
    // finished packs its flags into shared words, so the monitor thread alone writes them.
    outcome.results.resize(total);
    outcome.finished.assign(total, false);
    // 0: waiting, 1: running, 2: done (its result written), 3: reported to on_finished.
    std::vector<std::atomic<int>> state(total);
    for (auto &s : state)
        s.store(0);
    std::atomic<size_t> next{0};
    std::atomic<unsigned> workers{jobs};
    std::atomic<uint64_t> frames{0};
    std::atomic<bool> stop{false};
    uint64_t planned_frames = 0;
    for (const auto &p : points)
        planned_frames += p.limits.frames;

    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    auto worker = [&] {
        for (;;) {
            // fetch_add gives each index to one worker. An index claimed after stop was set is not
            // run: its state stays 0 and its result stays empty.
            const size_t i = next.fetch_add(1);
            if (i >= total || stop.load())
                break;
            PointSetup &setup = points[i];
            if (options.time_budget > 0) {
                // A point may run until the budget is spent; once it is, every point still
                // gets a quarter of an even share. A sweep that fits its budget is never cut.
                const double least = 0.25 * options.time_budget * jobs / static_cast<double>(total);
                // With a budget of 60 s, 4 jobs and 48 points an even share is 5 s and least is
                // 1.25 s: a point claimed after 20 s may run 40 s, one claimed after 59.5 s still
                // gets 1.25 s, so the sweep can overrun its budget.
                const double share = std::max(options.time_budget - elapsed(), least);
                setup.limits.seconds =
                    setup.limits.seconds > 0 ? std::min(setup.limits.seconds, share) : share;
            }
            state[i].store(1);
            outcome.results[i] = run_point(setup, &frames, &stop);
            state[i].store(2);
        }
        workers.fetch_sub(1);
    };

    ProgressBar bar(stderr);
    const bool show = options.progress && bar.active();
    std::exception_ptr failure;
    size_t reported = 0;
    // Hands finished points to on_finished; true while workers run.
    auto report_finished = [&] {
        // Read before the scan: a worker counts itself out after its last state change, so once
        // this is 0 the scan meets every result. Read after the scan, a point finishing in between
        // could go unreported.
        const bool running = workers.load() > 0;
        for (size_t i = 0; i < total; ++i) {
            if (state[i].load() != 2)
                continue;
            state[i].store(3);
            if (outcome.results[i].interrupted)
                continue;
            outcome.finished[i] = true;
            ++reported;
            if (options.on_finished && !failure) {
                try {
                    options.on_finished(i, outcome.results[i]);
                } catch (...) {
                    // Kept for the end, as the exception must not leave this thread while workers
                    // still run. Points that finish after it are counted, but on_finished is not
                    // called again.
                    failure = std::current_exception();
                    stop.store(true);
                }
            }
        }
        return running;
    };
    platform::run_threads(jobs + 1, [&](unsigned index) {
        if (index < jobs) {
            worker();
            return;
        }
        for (;;) {
            if (platform::interrupt_requested() && !stop.load()) {
                outcome.interrupted = true;
                stop.store(true);
            }
            const bool running = report_finished();
            if (show) {
                ProgressState p;
                p.points_done = reported;
                p.points_total = total;
                p.frames = frames.load();
                p.frames_planned = planned_frames;
                p.seconds = elapsed();
                p.seconds_planned = options.time_budget;
                if (total == 1 && points[0].limits.seconds > 0)
                    p.seconds_planned = points[0].limits.seconds;
                bar.draw(p);
            }
            if (!running)
                break;
            platform::sleep_ms(50);
        }
        bar.finish();
    });
    if (failure)
        std::rethrow_exception(failure);
    // Catches an interrupt that came after the monitor's last look.
    outcome.interrupted = outcome.interrupted || platform::interrupt_requested();
    return outcome;
}

} // namespace kf::lab
