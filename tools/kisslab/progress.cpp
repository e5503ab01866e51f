/*
 * Redraws one status line in place on a terminal. draw() starts with a carriage return and ends
 * without a newline, and finish() blanks the line; both do nothing otherwise.
 */
#include "progress.h"

#include "host_console.h"

#include <string>

namespace kf::lab {

ProgressBar::ProgressBar(std::FILE *out) : out_(out), active_(platform::is_terminal(out)) {}

void ProgressBar::draw(unsigned done, unsigned total, uint64_t frames, double seconds) {
    if (!active_)
        return;
    constexpr int WIDTH = 30;
    // `done` must not exceed `total`, or the count of dots turns negative. 15 of 60 fills 7 of 30
    // cells.
    const int filled =
        total > 0 ? static_cast<int>(WIDTH * static_cast<double>(done) / total) : WIDTH;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(WIDTH - filled), '.');
    std::fprintf(out_, "\r[%s] %u/%u points, %.2f M frames, %.0f s ", bar.c_str(), done, total,
                 static_cast<double>(frames) / 1e6, seconds);
    std::fflush(out_);
}

void ProgressBar::finish() {
    if (!active_)
        return;
    std::fprintf(out_, "\r%78s\r", "");
    std::fflush(out_);
}

} // namespace kf::lab
