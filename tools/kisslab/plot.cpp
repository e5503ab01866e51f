#include "plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace kf::lab {
namespace {

constexpr const char *COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                   "#9467bd", "#8c564b", "#e377c2", "#17becf"};
constexpr int POINT_TYPES[] = {7, 5, 9, 11, 13, 15, 4, 6};

struct Series {
    std::string title;
    std::vector<const ReportRow *> rows;
    const Chain *chain = nullptr;
};

std::string quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

} // namespace

bool write_plot(const std::string &stem, const std::vector<ReportRow> &rows,
                const std::vector<Chain> &chains, std::string &message) {
    // Points against p: the binary symmetric and AWGN channels; meters have their own panel.
    std::vector<Series> series;
    std::vector<const ReportRow *> meter_rows;
    double p_lo = 1, p_hi = 0;
    int length = 0;
    for (const auto &row : rows) {
        if (row.channel == "ge" || !row.result.error.empty() || row.result.frames == 0 ||
            row.ber <= 0)
            continue;
        p_lo = std::min(p_lo, row.ber);
        p_hi = std::max(p_hi, row.ber);
        length = row.length;
        if (row.result.meter_total_bits) {
            if (row.meter_ber)
                meter_rows.push_back(&row);
            continue;
        }
        auto it = std::find_if(series.begin(), series.end(),
                               [&](const Series &s) { return s.title == row.series(); });
        if (it == series.end()) {
            series.push_back({row.series(), {}, nullptr});
            it = series.end() - 1;
            for (const auto &chain : chains)
                if (chain.name() == row.module && !chain.meter)
                    it->chain = &chain;
        }
        it->rows.push_back(&row);
    }
    if (series.empty() && meter_rows.empty()) {
        message = "no point on a binary symmetric or AWGN channel to plot";
        return false;
    }
    for (auto &s : series)
        std::sort(s.rows.begin(), s.rows.end(),
                  [](const ReportRow *a, const ReportRow *b) { return a->ber < b->ber; });

    const std::string points_path = stem + "-points.dat";
    const std::string theory_path = stem + "-theory.dat";
    const std::string script_path = stem + ".gp";
    const std::string svg_path = stem + ".svg";

    std::FILE *points = std::fopen(points_path.c_str(), "w");
    std::FILE *theory = std::fopen(theory_path.c_str(), "w");
    if (points == nullptr || theory == nullptr) {
        message = "cannot write " + points_path;
        if (points)
            std::fclose(points);
        if (theory)
            std::fclose(theory);
        return false;
    }
    // Data blocks, two blank lines apart: one per series, then the meters' points.
    std::fprintf(points, "# p intact_rate low high goodput (one block per series)\n");
    for (const auto &s : series) {
        std::fprintf(points, "# %s\n", s.title.c_str());
        for (const auto *row : s.rows)
            std::fprintf(points, "%.6g %.6g %.6g %.6g %.6g\n", row->ber, row->intact_rate,
                         row->intact_ci.low, row->intact_ci.high, row->goodput);
        std::fprintf(points, "\n\n");
    }
    std::fprintf(points, "# meters: p measured_ratio\n");
    for (const auto *row : meter_rows)
        std::fprintf(points, "%.6g %.6g\n", row->ber, *row->meter_ber);
    std::fprintf(points, "\n\n");

    // Theory curves: one block per series with a formula, then the uncoded baseline.
    const double lo = p_lo / 2, hi = std::min(p_hi * 2, 0.5);
    constexpr int STEPS = 120;
    auto curve = [&](const CodeShape &shape, int coded) {
        for (int i = 0; i <= STEPS; ++i) {
            const double p = lo * std::pow(hi / lo, static_cast<double>(i) / STEPS);
            const double success = frame_success(shape, length, p).value_or(0);
            std::fprintf(theory, "%.6g %.6g %.6g\n", p, success,
                         success * (length - 2) / static_cast<double>(coded));
        }
        std::fprintf(theory, "\n\n");
    };
    std::vector<int> theory_block(series.size(), -1);
    int blocks = 0;
    for (size_t i = 0; i < series.size(); ++i) {
        const Series &s = series[i];
        const ReportRow *first = s.rows.front();
        if (s.chain == nullptr || !first->theory_intact ||
            s.chain->codec.shape.kind == CodeShape::Kind::None)
            continue;
        curve(s.chain->codec.shape, first->result.coded_length);
        theory_block[i] = blocks++;
    }
    CodeShape uncoded;
    uncoded.kind = CodeShape::Kind::None;
    curve(uncoded, length);
    const int baseline_block = blocks;
    std::fclose(points);
    std::fclose(theory);

    std::FILE *gp = std::fopen(script_path.c_str(), "w");
    if (gp == nullptr) {
        message = "cannot write " + script_path;
        return false;
    }
    const bool meters = !meter_rows.empty();
    const bool codecs = !series.empty();
    const int panels = (codecs ? 2 : 0) + (meters ? 1 : 0);
    std::fprintf(gp, "# Drawn by kisslab sweep; run from the directory kisslab ran in.\n");
    std::fprintf(
        gp, "set terminal svg size 960,%d dynamic enhanced font 'Sans,12' background rgb 'white'\n",
        360 * panels + 40);
    std::fprintf(gp, "set output %s\n", quoted(svg_path).c_str());
    std::fprintf(gp, "set multiplot layout %d,1 title %s\n", panels,
                 quoted(std::to_string(length) +
                        "-byte frames (FCS included) over a binary symmetric channel")
                     .c_str());
    std::fprintf(gp,
                 "set logscale x\nset format x '10^{%%L}'\nset grid\nset key outside right top\n");
    std::fprintf(gp, "set xlabel 'channel bit error probability p'\nset xrange [%.6g:%.6g]\n", lo,
                 hi);
    const std::string pts = quoted(points_path);
    const std::string thy = quoted(theory_path);
    auto plot_panel = [&](const char *ylabel, int theory_column, int point_column, bool bars) {
        std::fprintf(gp, "set ylabel '%s'\nset yrange [0:1.05]\nplot \\\n", ylabel);
        for (size_t i = 0; i < series.size(); ++i) {
            const char *colour = COLOURS[i % std::size(COLOURS)];
            const int point = POINT_TYPES[i % std::size(POINT_TYPES)];
            if (bars)
                std::fprintf(gp,
                             "  %s index %zu using 1:2:3:4 with yerrorbars lc rgb '%s' pt %d ps "
                             "0.7 title %s, \\\n",
                             pts.c_str(), i, colour, point, quoted(series[i].title).c_str());
            else
                std::fprintf(gp,
                             "  %s index %zu using 1:%d with linespoints lc rgb '%s' pt %d ps 0.7 "
                             "title %s, \\\n",
                             pts.c_str(), i, point_column, colour, point,
                             quoted(series[i].title).c_str());
            if (theory_block[i] >= 0)
                std::fprintf(gp,
                             "  %s index %d using 1:%d with lines lc rgb '%s' dt 2 notitle, \\\n",
                             thy.c_str(), theory_block[i], theory_column, colour);
        }
        std::fprintf(
            gp, "  NaN with lines lc rgb 'gray40' dt 2 title 'theory (RS: lower bound)', \\\n");
        std::fprintf(gp,
                     "  %s index %d using 1:%d with lines lc rgb 'black' lw 2 dt 3 title 'uncoded "
                     "(theory)'\n",
                     thy.c_str(), baseline_block, theory_column);
    };
    if (codecs) {
        plot_panel("frame success (byte-exact)", 2, 2, true);
        plot_panel("goodput (payload bits per channel bit)", 3, 5, false);
    }
    if (meters) {
        double meter_hi = hi;
        for (const auto *row : meter_rows)
            meter_hi = std::max(meter_hi, *row->meter_ber * 1.5);
        std::fprintf(gp,
                     "set ylabel 'bit error ratio measured by the meter'\nset logscale y\n"
                     "set format y '10^{%%L}'\nset yrange [%.6g:%.6g]\n",
                     lo, meter_hi);
        std::fprintf(
            gp,
            "plot %s index %zu using 1:2 with points lc rgb 'dark-red' pt 5 title 'meter', \\\n"
            "  x with lines lc rgb 'black' dt 3 title 'channel p'\n",
            pts.c_str(), series.size());
    }
    std::fprintf(gp, "unset multiplot\n");
    std::fclose(gp);

    const std::string command = "gnuplot \"" + script_path + "\"";
    if (std::system(command.c_str()) != 0) {
        message = "gnuplot failed or is not installed; the script is " + script_path;
        return false;
    }
    message = svg_path;
    return true;
}

} // namespace kf::lab
