#pragma once
// The sweep's plot: frame success and goodput against the bit error probability, measured
// points with their intervals beside the theory curves and the uncoded baseline, as SVG drawn
// by gnuplot.
#include "report.h"

#include <string>
#include <vector>

namespace kf::lab {

// Writes <stem>.gp with its data files <stem>-points.dat and <stem>-theory.dat, then runs
// gnuplot for <stem>.svg. False and the reason in `message` when there is nothing to plot or
// gnuplot failed.
bool write_plot(const std::string &stem, const std::vector<ReportRow> &rows,
                const std::vector<Chain> &chains, std::string &message);

} // namespace kf::lab
