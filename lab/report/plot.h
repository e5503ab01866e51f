#pragma once
// The sweep's pictures, each as SVG and PNG drawn by gnuplot from a script that holds its data:
// - <stem>: frame success, frame loss (logarithmic) and goodput against the bit error
//   probability, or against Eb/N0 when every point is on the AWGN channel; measured points
//   with their intervals beside the theory curves and the uncoded baseline; a meter panel;
// - <stem>-bursts: the same against the mean burst length of burst channels;
// - <stem>-depths: goodput against the interleaving depth, one series per module and frame
//   length, the best depth of each marked.
#include "lab/report/plot_script.h"
#include "lab/report/report.h"

#include <string>
#include <vector>

namespace kf::lab {

PlotOutcome write_plot(const std::string &stem, const std::vector<ReportRow> &rows,
                       const std::vector<Chain> &chains, std::string &message);
PlotOutcome write_burst_plot(const std::string &stem, const std::vector<ReportRow> &rows,
                             std::string &message);
PlotOutcome write_depth_plot(const std::string &stem, const std::vector<ReportRow> &rows,
                             std::string &message);

// Series of rows for a picture: rows grouped by name, in the order they first come.
struct PlotSeries {
    std::string title;
    std::vector<const ReportRow *> rows;
};
std::vector<PlotSeries> group_series(const std::vector<const ReportRow *> &rows, bool with_length);
// Pairs of series whose intervals overlap at every shared x (x given per row), as a caption
// sentence; empty when there are none.
std::string coinciding_series(const std::vector<PlotSeries> &series,
                              double (*x)(const ReportRow &));
// Data lines "x rate low high loss loss_low loss_high goodput goodput_low goodput_high", one
// block per series.
std::vector<std::string> rate_blocks(const std::vector<PlotSeries> &series,
                                     double (*x)(const ReportRow &));
// Success, loss (1e-6 .. 1, logarithmic) and goodput panels of the series in `block`.
std::string rate_panels(const std::vector<PlotSeries> &series, const std::string &block,
                        const std::string &theory_lines);

} // namespace kf::lab
