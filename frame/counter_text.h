#pragma once
// The statistics window's texts: a counter as "%lld" and a ratio as "%6.1le" print them,
// without the C library's formatter (the window shows them after every frame).
#include <cstdint>

namespace kf {

inline constexpr int COUNTER_TEXT_SIZE = 32;

// Writes the text and its terminating zero to `text`; returns the text's length.
int counter_text(char (&text)[COUNTER_TEXT_SIZE], int64_t value);
int ratio_text(char (&text)[COUNTER_TEXT_SIZE], double ratio);

} // namespace kf
