#pragma once
// The operator's answer: module and interleaving depth ranked by goodput on one channel, with
// the depth to type and a line of why.
#include "lab/report/report.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kf::lab {

// Depths tried for a module with a depth field.
const std::vector<int> &advice_depths();

struct AdviceEntry {
    ReportRow row;
};

struct Advice {
    std::vector<AdviceEntry> ranked; // best goodput first
    bool delivered = true;           // some entry delivered a frame intact; else no advice
    size_t tied = 1;                 // entries whose interval reaches the best one's
    std::string recommendation;      // "fecweave at depth 32"
    std::string depth_line;          // what to type, and where
    std::string why;
};

// Ranks the rows (points that failed are left out); `ranked` is empty when none ran, and
// `delivered` false when none delivered a frame intact (then nothing is recommended).
Advice rank_advice(const std::vector<ReportRow> &rows);
void print_advice(std::FILE *out, const Advice &advice, const std::string &channel);

} // namespace kf::lab
