#pragma once
// The sweep's pictures, each as SVG and PNG drawn by a checked-in gnuplot script from the CSV:
// - <stem> (plots/rates.gp): frame success, frame loss (logarithmic) and goodput against the
//   bit error probability, or against Eb/N0 when every point is on the AWGN channel; measured
//   points with their intervals beside the theory curves (<stem>.theory.csv) and the uncoded
//   baseline; a meter panel;
// - <stem>-bursts (plots/bursts.gp): the same against the mean burst length of burst channels;
// - <stem>-depths (plots/depths.gp): goodput against the interleaving depth, one series per
//   module and frame length, the best depth of each and those as good marked.
// The rows are those of the CSV in `sources`; the functions pick the series and ranges.
#include "lab/report/plot_script.h"
#include "lab/report/report.h"

#include <string>
#include <vector>

namespace kf::lab {

// Every picture the rows make: the SVG and PNG files drawn, and in `error` what failed or, when
// the rows make none, why.
struct Pictures {
    std::vector<std::string> paths;
    std::string error;
    bool nothing_to_draw = false; // no picture fits the grid (not a failure of gnuplot)
};
Pictures write_pictures(const std::string &stem, const PlotSources &sources,
                        const std::vector<ReportRow> &rows, const std::vector<Chain> &chains);
// Tells on standard error why no picture was drawn; true when that is a failure: a picture
// that failed, or none fitting the grid when --plot asked for one.
bool report_pictures(const Pictures &pictures, bool plot_asked);

PlotOutcome write_plot(const std::string &stem, const PlotSources &sources,
                       const std::vector<ReportRow> &rows, const std::vector<Chain> &chains,
                       std::string &message);
PlotOutcome write_burst_plot(const std::string &stem, const PlotSources &sources,
                             const std::vector<ReportRow> &rows, std::string &message);
PlotOutcome write_depth_plot(const std::string &stem, const PlotSources &sources,
                             const std::vector<ReportRow> &rows, std::string &message);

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
// The header arrays that tell the script each series' title and rows: module, depth and
// length as the CSV writes them.
void series_header(PlotHeader &header, const std::vector<PlotSeries> &series);

} // namespace kf::lab
