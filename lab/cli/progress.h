#pragma once
// A one-line progress bar with the time left, fitted to the terminal's width; silent when the
// stream is not a terminal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kf::lab {

struct ProgressState {
    size_t points_done = 0;
    size_t points_total = 1;
    uint64_t frames = 0;
    uint64_t frames_planned = 0; // the frame limits of all points
    double seconds = 0;
    double seconds_planned = 0; // a time limit of the whole run, 0: none
    // Share of the work done: the largest of the shares of points, frames and time.
    double fraction() const;
    // Seconds left, estimated from the rate so far; negative while too early to tell.
    double seconds_left() const;
};

// The line for a terminal of `columns` columns (at most columns - 1 characters).
std::string progress_line(const ProgressState &state, int columns);

class ProgressBar {
public:
    explicit ProgressBar(std::FILE *out);
    bool active() const { return active_; }
    void draw(const ProgressState &state);
    void finish();

private:
    std::FILE *out_;
    bool active_;
    size_t drawn_ = 0;
};

} // namespace kf::lab
