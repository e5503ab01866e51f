// The burst picture: success, loss and goodput against the mean burst length of burst
// channels, for every module and depth of the sweep.
#include "lab/report/plot.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kf::lab {
namespace {

double mean_burst_of(const ReportRow &row) {
    return row.mean_burst;
}

} // namespace

PlotOutcome write_burst_plot(const std::string &stem, const PlotSources &sources,
                             const std::vector<ReportRow> &rows, std::string &message) {
    std::vector<const ReportRow *> burst_rows;
    std::set<double> bursts;
    std::set<int> lengths;
    double p_lo = INFINITY, p_hi = 0;
    for (const auto &row : rows) {
        // A row takes part only if it comes from a "ge" channel, ran without an error, sent at
        // least one frame and carries no meter total. The pointers kept here, and later in the
        // series, point into `rows`, so that vector must stay unchanged until the picture is
        // drawn.
        if (row.channel != "ge" || !row.result.error.empty() || row.result.frames == 0 ||
            row.result.meter_total_bits)
            continue;
        burst_rows.push_back(&row);
        bursts.insert(row.mean_burst);
        lengths.insert(row.length);
        p_lo = std::min(p_lo, row.ber);
        p_hi = std::max(p_hi, row.ber);
    }
    // Returning here also guarantees that `burst_rows`, `bursts` and `lengths` hold something,
    // which the calls of front(), begin() and rbegin() below rely on.
    if (bursts.size() < 2) {
        message = "fewer than two mean burst lengths to plot against";
        return PlotOutcome::NothingToPlot;
    }
    const std::vector<PlotSeries> series = group_series(burst_rows, lengths.size() > 1);
    PlotHeader header("bursts.gp");
    series_header(header, series);

    const std::string frames = lengths.size() == 1
                                   ? std::to_string(*lengths.begin()) + "-byte frames"
                                   : std::string("frames of several lengths");
    // Probabilities within 1 % of each other are written as one value: 0.001 and 0.001005 give
    // "0.001", while 0.001 and 0.002 give "0.001 to 0.002".
    const std::string p_text = p_hi <= p_lo * 1.01 ? "mean bit error probability " + gp_number(p_lo)
                                                   : "mean bit error probability " +
                                                         gp_number(p_lo) + " to " + gp_number(p_hi);
    const std::string framing =
        burst_rows.front()->framing == "raw" ? "" : ", " + burst_rows.front()->framing + " framing";
    std::string caption = "Gilbert-Elliott channels of one " + p_text +
                          ": longer bursts, fewer of them. Points: measured, 95 % Wilson "
                          "intervals.";
    const std::string coincide = coinciding_series(series, mean_burst_of);
    if (!coincide.empty())
        caption += " " + coincide;
    header.text("title", frames + " over burst channels, " + p_text + framing);
    header.caption(caption);
    // The margin is a factor, not a fixed distance, so the lower limit stays above zero for
    // positive burst lengths: bursts from 2 to 50 give an axis from about 1.54 to 65.
    header.number("xmin", *bursts.begin() / 1.3);
    header.number("xmax", *bursts.rbegin() * 1.3);
    return header.render(stem, sources, message);
}

} // namespace kf::lab
