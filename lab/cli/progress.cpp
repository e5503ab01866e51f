/*
 * Estimates how far a run has come and shows it as one terminal line that is rewritten in place.
 * ProgressBar::draw asks progress_line for the text, which takes its share and remaining time from
 * ProgressState. The bar remembers the length of the last line drawn, so that draw and finish can
 * blank out what is left of it.
 */
#include "lab/cli/progress.h"

#include "host_console.h"
#include "host_system.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kf::lab {
namespace {

std::string duration(double seconds) {
    // Rounding comes before the unit is chosen, so 59.6 seconds becomes "1 min 00 s" and never "60
    // s".
    const long s = std::lround(seconds);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld h %02ld min", s / 3600, s / 60 % 60);
    else if (s >= 60)
        std::snprintf(buf, sizeof buf, "%ld min %02ld s", s / 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld s", s);
    return buf;
}

} // namespace

double ProgressState::fraction() const {
    // The furthest-advanced measure wins: 3 of 10 points, 40 of 100 frames and 5 of 10 seconds
    // give 0.5. A plan of 0 takes no part, and a run of no points counts as done.
    double f = points_total > 0 ? static_cast<double>(points_done) / points_total : 1;
    if (frames_planned > 0)
        f = std::max(f, static_cast<double>(frames) / static_cast<double>(frames_planned));
    if (seconds_planned > 0)
        f = std::max(f, seconds / seconds_planned);
    return std::min(f, 1.0);
}

double ProgressState::seconds_left() const {
    const double f = fraction();
    // Below these thresholds the rate says too little, and the division by `f` could be by zero.
    // Beyond them, 30 seconds at a quarter done leave 30 * 0.75 / 0.25 = 90.
    if (f <= 0.01 || seconds < 1)
        return -1;
    return seconds * (1 - f) / f;
}

std::string progress_line(const ProgressState &state, int columns) {
    char text[160];
    const double left = state.seconds_left();
    const std::string eta = left < 0 ? "ETA ..." : "ETA " + duration(left);
    if (state.points_total > 1)
        std::snprintf(text, sizeof text, " %zu/%zu points, %.2f M frames, %s, %s",
                      state.points_done, state.points_total,
                      static_cast<double>(state.frames) / 1e6, duration(state.seconds).c_str(),
                      eta.c_str());
    else
        std::snprintf(text, sizeof text, " %.2f of %.2f M frames, %s, %s",
                      static_cast<double>(state.frames) / 1e6,
                      static_cast<double>(state.frames_planned) / 1e6,
                      duration(state.seconds).c_str(), eta.c_str());
    // The last column stays free, since filling it can make a terminal wrap and the next carriage
    // return would then start on the wrong row.
    const size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
    std::string line(text);
    // The bar takes what the text leaves, between 10 and 40 columns; a narrow terminal gets
    // the text alone, cut to fit.
    if (room >= line.size() + 12) {
        // The 12 tested above is the smallest bar of 10 plus its two brackets, which also keeps
        // this subtraction from wrapping. For 80 columns and 40 characters of text, the width is
        // 79 - 40 - 2 = 37, and half done fills 18 of it.
        const size_t width = std::min<size_t>(40, room - line.size() - 2);
        const size_t filled = static_cast<size_t>(state.fraction() * static_cast<double>(width));
        std::string bar(1, '[');
        bar.append(filled, '#').append(width - filled, '.').append("]").append(line);
        line = std::move(bar);
    } else if (line.size() > room) {
        line.resize(room);
    }
    return line;
}

ProgressBar::ProgressBar(std::FILE *out) : out_(out), active_(platform::is_terminal(out)) {}

void ProgressBar::draw(const ProgressState &state) {
    if (!active_)
        return;
    // The width is asked for at each draw, so a resized terminal is followed; 80 stands in when
    // none is reported.
    const int columns = platform::terminal_columns(out_);
    const std::string line = progress_line(state, columns > 0 ? columns : 80);
    // Padding clears what a longer previous line left.
    const size_t pad = drawn_ > line.size() ? drawn_ - line.size() : 0;
    std::fprintf(out_, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    std::fflush(out_);
    drawn_ = line.size();
}

void ProgressBar::finish() {
    if (!active_ || drawn_ == 0)
        return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(drawn_), "");
    std::fflush(out_);
    // A second finish then writes nothing, and a later draw starts without padding.
    drawn_ = 0;
}

} // namespace kf::lab
