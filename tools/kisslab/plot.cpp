/*
 * Sorts the sweep's rows into series and draws them with gnuplot, measured points beside theory
 * curves. write_plot() writes the points and the curves as numbered blocks of two data files, and
 * the script it writes next refers to those blocks by index, so the order of writing and the
 * indexes have to agree. The series hold pointers into the caller's rows and chains, which
 * therefore must not change during the call. The data files and the script are committed before
 * gnuplot starts, as it reads them by their final names. When gnuplot fails, the message names the
 * script.
 */
#include "plot.h"

#include "host_system.h"
#include "output_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace kf::lab {
namespace {

// Colour and point type follow the series index modulo 8, so a ninth series looks like the first.
// The theory curve takes the colour of its series' points.
constexpr const char *COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                   "#9467bd", "#8c564b", "#e377c2", "#17becf"};
constexpr int POINT_TYPES[] = {7, 5, 9, 11, 13, 15, 4, 6};

// One legend entry: the rows that share a title, and the chain whose code gives the theory curve.
// The chain stays null when no chain without a meter has the module's name.
struct Series {
    std::string title;
    std::vector<const ReportRow *> rows;
    const Chain *chain = nullptr;
};

// Quotes a text for gnuplot, where a quote inside single quotes is written twice: it's becomes
// 'it''s'. Backslashes have no special meaning in such a string, so paths pass unchanged.
std::string gnuplot_string(const std::string &text) {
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
    // The bounds start crossed, so the first row kept sets both.
    double p_lo = 1, p_hi = 0;
    int length = 0;
    for (const auto &row : rows) {
        // Gilbert-Elliott rows, failed points and points without frames are left out. A p of 0 has
        // no place on a logarithmic axis, and it would make the lower end of the curves 0, by
        // which the step formula divides.
        if (row.channel == "ge" || !row.result.error.empty() || row.result.frames == 0 ||
            row.ber <= 0)
            continue;
        p_lo = std::min(p_lo, row.ber);
        p_hi = std::max(p_hi, row.ber);
        length = row.length;
        // Rows with a meter never join a series. One whose meter gave no ratio is dropped, though
        // its p still widens the axis.
        if (row.result.meter_total_bits) {
            if (row.meter_ber)
                meter_rows.push_back(&row);
            continue;
        }
        auto it = std::find_if(series.begin(), series.end(),
                               [&](const Series &s) { return s.title == row.series(); });
        if (it == series.end()) {
            series.push_back({row.series(), {}, nullptr});
            // push_back() may move the storage, so the iterator is taken afresh.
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
    // The points are joined by lines in file order; unsorted, a line would run back and forth
    // across the panel.
    for (auto &s : series)
        std::sort(s.rows.begin(), s.rows.end(),
                  [](const ReportRow *a, const ReportRow *b) { return a->ber < b->ber; });

    const std::string points_path = stem + "-points.dat";
    const std::string theory_path = stem + "-theory.dat";
    const std::string script_path = stem + ".gp";
    const std::string svg_path = stem + ".svg";

    AtomicFile points(points_path);
    AtomicFile theory(theory_path);
    // Data blocks, two blank lines apart: one per series, then the meters' points.
    points.print("# p intact_rate low high goodput (one block per series)\n");
    for (const auto &s : series) {
        points.print("# %s\n", s.title.c_str());
        for (const auto *row : s.rows)
            points.print("%.6g %.6g %.6g %.6g %.6g\n", row->ber, row->intact_rate,
                         row->intact_ci.low, row->intact_ci.high, row->goodput);
        points.print("\n\n");
    }
    points.print("# meters: p measured_ratio\n");
    for (const auto *row : meter_rows)
        points.print("%.6g %.6g\n", row->ber, *row->meter_ber);
    points.print("\n\n");

    // Theory curves: one block per series with a formula, then the uncoded baseline.
    const double lo = p_lo / 2, hi = std::min(p_hi * 2, 0.5);
    constexpr int STEPS = 120;
    // Writes one theory block of 121 points, evenly spaced on the logarithmic axis from half the
    // lowest p to twice the highest, at most 0.5. With measured p from 1e-4 to 1e-2 that is 5e-5
    // to 2e-2, and step 60 lies at 5e-5 * sqrt(400) = 1e-3. The third column is goodput: success
    // times the payload bytes (length less the two FCS bytes) over the coded bytes.
    auto curve = [&](const CodeShape &shape, int coded) {
        for (int i = 0; i <= STEPS; ++i) {
            const double p = lo * std::pow(hi / lo, static_cast<double>(i) / STEPS);
            const double success = frame_success(shape, length, p).value_or(0);
            theory.print("%.6g %.6g %.6g\n", p, success,
                         success * (length - 2) / static_cast<double>(coded));
        }
        theory.print("\n\n");
    };
    // Block number of each series' curve in the theory file, or -1 without one. Series are skipped
    // there, so these numbers can differ from the series index that the points file uses.
    std::vector<int> theory_block(series.size(), -1);
    int blocks = 0;
    for (size_t i = 0; i < series.size(); ++i) {
        const Series &s = series[i];
        const ReportRow *first = s.rows.front();
        // A theory value on the first row also means that make_row() saw a coded length above 0,
        // by which curve() divides. Kind None gets no curve of its own, since the baseline below
        // is drawn from that kind.
        if (s.chain == nullptr || !first->theory_intact ||
            s.chain->codec.shape.kind == CodeShape::Kind::None)
            continue;
        curve(s.chain->codec.shape, first->result.coded_length);
        theory_block[i] = blocks++;
    }
    CodeShape uncoded;
    uncoded.kind = CodeShape::Kind::None;
    curve(uncoded, length);
    // The baseline is written last, so its index equals the number of series curves before it.
    const int baseline_block = blocks;
    points.commit();
    theory.commit();

    AtomicFile gp(script_path);
    const bool meters = !meter_rows.empty();
    const bool codecs = !series.empty();
    // Success and goodput take a panel each and the meters one; with all three the picture is 360
    // * 3 + 40 = 1120 high.
    const int panels = (codecs ? 2 : 0) + (meters ? 1 : 0);
    gp.print("# Drawn by kisslab sweep; run from the directory kisslab ran in.\n");
    gp.print(
        "set terminal svg size 960,%d dynamic enhanced font 'Sans,12' background rgb 'white'\n",
        360 * panels + 40);
    // The drawing run below sets svg on the command line before the script is read, so this
    // default applies when the script is run by hand.
    gp.print("if (!exists('svg')) svg = %s\nset output svg\n", gnuplot_string(svg_path).c_str());
    gp.print("set multiplot layout %d,1 title %s\n", panels,
             gnuplot_string(std::to_string(length) +
                            "-byte frames (FCS included) over a binary symmetric channel")
                 .c_str());
    gp.print("set logscale x\nset format x '10^{%%L}'\nset grid\nset key outside right top\n");
    gp.print("set xlabel 'channel bit error probability p'\nset xrange [%.6g:%.6g]\n", lo, hi);
    const std::string pts = gnuplot_string(points_path);
    const std::string thy = gnuplot_string(theory_path);
    // Appends one panel. Column 2 is the success rate in both files, while goodput is column 3 of
    // the theory file but column 5 of the points file, hence two column arguments. With bars the
    // points use columns 1 to 4 and point_column plays no part.
    auto plot_panel = [&](const char *ylabel, int theory_column, int point_column, bool bars) {
        gp.print("set ylabel '%s'\nset yrange [0:1.05]\nplot \\\n", ylabel);
        for (size_t i = 0; i < series.size(); ++i) {
            const char *colour = COLOURS[i % std::size(COLOURS)];
            const int point = POINT_TYPES[i % std::size(POINT_TYPES)];
            if (bars)
                gp.print("  %s index %zu using 1:2:3:4 with yerrorbars lc rgb '%s' pt %d ps "
                         "0.7 title %s, \\\n",
                         pts.c_str(), i, colour, point, gnuplot_string(series[i].title).c_str());
            else
                gp.print("  %s index %zu using 1:%d with linespoints lc rgb '%s' pt %d ps 0.7 "
                         "title %s, \\\n",
                         pts.c_str(), i, point_column, colour, point,
                         gnuplot_string(series[i].title).c_str());
            if (theory_block[i] >= 0)
                gp.print("  %s index %d using 1:%d with lines lc rgb '%s' dt 2 notitle, \\\n",
                         thy.c_str(), theory_block[i], theory_column, colour);
        }
        // Plots nothing and exists for its legend entry, as the dashed theory curves carry no
        // title. The baseline after it ends the plot command, so its line has no comma and
        // continuation.
        gp.print("  NaN with lines lc rgb 'gray40' dt 2 title 'theory (RS: lower bound)', \\\n");
        gp.print("  %s index %d using 1:%d with lines lc rgb 'black' lw 2 dt 3 title 'uncoded "
                 "(theory)'\n",
                 thy.c_str(), baseline_block, theory_column);
    };
    if (codecs) {
        plot_panel("frame success (byte-exact)", 2, 2, true);
        plot_panel("goodput (payload bits per channel bit)", 3, 5, false);
    }
    // The meters' panel comes last because it switches the y axis to a logarithmic scale and
    // another number format, which would carry over into panels drawn after it.
    if (meters) {
        double meter_hi = hi;
        for (const auto *row : meter_rows)
            meter_hi = std::max(meter_hi, *row->meter_ber * 1.5);
        gp.print("set ylabel 'bit error ratio measured by the meter'\nset logscale y\n"
                 "set format y '10^{%%L}'\nset yrange [%.6g:%.6g]\n",
                 lo, meter_hi);
        // The meters' block follows the series in the points file, so its index is the number of
        // series, 0 when there are none.
        gp.print(
            "plot %s index %zu using 1:2 with points lc rgb 'dark-red' pt 5 title 'meter', \\\n"
            "  x with lines lc rgb 'black' dt 3 title 'channel p'\n",
            pts.c_str(), series.size());
    }
    gp.print("unset multiplot\n");
    gp.commit();

    // gnuplot draws into a temporary file, renamed once it is complete; the script's own output
    // name is the final one, for those who run it again.
    const std::filesystem::path final_svg(svg_path);
    // The temporary file lies in the directory of the final one, so the replacement stays within
    // one file system, and the process number keeps parallel runs apart. For out/sweep.svg and
    // process 42 it is out/.sweep.svg.42.tmp.
    const std::string drawing =
        (final_svg.parent_path() / ("." + final_svg.filename().string() + "." +
                                    std::to_string(platform::process_id()) + ".tmp"))
            .string();
    std::string error;
    const int status = platform::run_program(
        {"gnuplot", "-e", "svg = " + gnuplot_string(drawing), script_path}, error);
    std::error_code ec;
    // file_size() returns the largest value on failure, which would pass the test for more than 0;
    // the error code, read after the call, catches a missing file.
    const bool drawn = status == 0 && std::filesystem::file_size(drawing, ec) > 0 && !ec;
    if (!drawn || !platform::replace_file(drawing, svg_path, error)) {
        std::filesystem::remove(drawing, ec);
        // An error text wins when there is one, which includes a failed replacement after a good
        // gnuplot run. Without one, status 0 means an absent or empty drawing and a positive
        // status is gnuplot's own.
        message = (status == 0 && error.empty() ? "gnuplot drew nothing"
                   : status > 0 && error.empty()
                       ? "gnuplot failed (exit status " + std::to_string(status) + ")"
                       : error) +
                  "; the script is " + script_path;
        return false;
    }
    message = svg_path;
    return true;
}

} // namespace kf::lab
