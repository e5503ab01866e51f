#pragma once
// A one-line progress bar on a terminal; silent when the stream is not a terminal.
#include <cstdint>
#include <cstdio>

namespace kf::lab {

class ProgressBar {
public:
    explicit ProgressBar(std::FILE *out);
    bool active() const { return active_; }
    void draw(unsigned done, unsigned total, uint64_t frames, double seconds);
    void finish();

private:
    std::FILE *out_;
    bool active_;
};

} // namespace kf::lab
