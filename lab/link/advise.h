#pragma once
// The operator's answer: module and interleaving depth ranked by the operator's goal on one
// channel, with the depth to type and a line of why.
#include "lab/report/report.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kf::lab {

// What the operator wants: frames delivered without retries (every lost frame stays lost:
// beacons, broadcasts, UI frames), or goodput with retries (every lost frame is sent again, so
// the payload per channel bit counts).
enum class AdviceGoal { Delivery, Goodput };
bool parse_advice_goal(const std::string &text, AdviceGoal &goal);
const char *advice_goal_name(AdviceGoal goal);
// One sentence on what the goal assumes, printed with every advice.
const char *advice_goal_reason(AdviceGoal goal);

// Depths tried for a module with a depth field.
const std::vector<int> &advice_depths();

struct AdviceEntry {
    ReportRow row;
};

struct Advice {
    AdviceGoal goal = AdviceGoal::Delivery;
    std::vector<AdviceEntry> ranked; // best first by the goal
    bool delivered = true;           // some entry delivered a frame intact; else no advice
    size_t tied = 1;                 // entries whose interval reaches the best one's
    std::string recommendation;      // "fecweave at depth 32"
    std::string depth_line;          // what to type, and where
    std::string why;
};

// Ranks the rows (points that failed are left out); `ranked` is empty when none ran, and
// `delivered` false when none delivered a frame intact (then nothing is recommended).
Advice rank_advice(const std::vector<ReportRow> &rows, AdviceGoal goal = AdviceGoal::Delivery);
void print_advice(std::FILE *out, const Advice &advice, const std::string &channel);

} // namespace kf::lab
