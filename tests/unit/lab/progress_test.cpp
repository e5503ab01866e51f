// The progress line fits the terminal and tells the time left once it can.
#include "lab/cli/progress.h"

#include <gtest/gtest.h>

namespace kf::lab {
namespace {

TEST(ProgressLine, FitsEveryWidthAndShowsTheTimeLeft) {
    ProgressState s;
    s.points_done = 3;
    s.points_total = 12;
    s.frames = 2500000;
    s.frames_planned = 10000000;
    s.seconds = 30;
    EXPECT_DOUBLE_EQ(s.fraction(), 0.25);
    EXPECT_DOUBLE_EQ(s.seconds_left(), 90);
    for (int columns : {200, 80, 50, 30, 12, 1, 0}) {
        const std::string line = progress_line(s, columns);
        EXPECT_LT(static_cast<int>(line.size()), std::max(columns, 1)) << columns << ": " << line;
    }
    EXPECT_NE(progress_line(s, 120).find("3/12 points"), std::string::npos);
    EXPECT_NE(progress_line(s, 120).find("ETA 1 min 30 s"), std::string::npos);
    EXPECT_EQ(progress_line(s, 120).front(), '['); // a bar where there is room
    EXPECT_NE(progress_line(s, 50).front(), '[');  // none where there is not

    ProgressState early = s;
    early.seconds = 0.5;
    EXPECT_NE(progress_line(early, 120).find("ETA ..."), std::string::npos);

    // One point: its frames, or the share of its time limit when that is larger.
    ProgressState one;
    one.frames = 1000000;
    one.frames_planned = 100000000;
    one.seconds = 10;
    one.seconds_planned = 20;
    EXPECT_DOUBLE_EQ(one.fraction(), 0.5);
    EXPECT_NE(progress_line(one, 120).find("1.00 of 100.00 M frames"), std::string::npos);
}

} // namespace
} // namespace kf::lab
