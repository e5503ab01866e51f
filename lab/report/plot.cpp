#include "lab/report/plot.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kf::lab {
namespace {

double ber_of(const ReportRow &row) {
    return row.ber;
}
double ebn0_of(const ReportRow &row) {
    return row.ebn0_db.value_or(0);
}

} // namespace

std::vector<PlotSeries> group_series(const std::vector<const ReportRow *> &rows, bool with_length) {
    std::vector<PlotSeries> series;
    for (const auto *row : rows) {
        const std::string title =
            with_length ? row->series() + ", " + std::to_string(row->length) + " B" : row->series();
        auto it = std::find_if(series.begin(), series.end(),
                               [&](const PlotSeries &s) { return s.title == title; });
        if (it == series.end()) {
            series.push_back({title, {}});
            it = series.end() - 1;
        }
        it->rows.push_back(row);
    }
    return series;
}

std::string coinciding_series(const std::vector<PlotSeries> &series,
                              double (*x)(const ReportRow &)) {
    std::vector<std::string> pairs;
    for (size_t i = 0; i < series.size(); ++i)
        for (size_t j = i + 1; j < series.size(); ++j) {
            int shared = 0;
            bool apart = false;
            for (const auto *a : series[i].rows)
                for (const auto *b : series[j].rows) {
                    if (x(*a) != x(*b))
                        continue;
                    ++shared;
                    apart = apart || b->intact_ci.high < a->intact_ci.low ||
                            a->intact_ci.high < b->intact_ci.low;
                }
            if (shared > 0 && !apart)
                pairs.push_back(series[i].title + " and " + series[j].title);
        }
    if (pairs.empty())
        return "";
    std::string text = "Coincide within their intervals (told apart by their markers): ";
    for (size_t i = 0; i < pairs.size(); ++i)
        text += (i ? "; " : "") + pairs[i];
    return text + ".";
}

std::vector<std::string> rate_blocks(const std::vector<PlotSeries> &all,
                                     double (*x)(const ReportRow &)) {
    std::vector<std::string> lines;
    for (const auto &series : all) {
        std::vector<const ReportRow *> rows = series.rows;
        std::sort(rows.begin(), rows.end(),
                  [&](const ReportRow *a, const ReportRow *b) { return x(*a) < x(*b); });
        lines.push_back("# " + series.title);
        for (const auto *row : rows)
            lines.push_back(
                gp_number(x(*row)) + " " + gp_number(row->intact_rate) + " " +
                gp_number(row->intact_ci.low) + " " + gp_number(row->intact_ci.high) + " " +
                gp_number(1 - row->intact_rate) + " " + gp_number(1 - row->intact_ci.high) + " " +
                gp_number(1 - row->intact_ci.low) + " " + gp_number(row->goodput) + " " +
                gp_number(row->goodput_ci.low) + " " + gp_number(row->goodput_ci.high));
        lines.push_back("");
        lines.push_back("");
    }
    return lines;
}

std::string rate_panels(const std::vector<PlotSeries> &series, const std::string &block,
                        const std::string &theory_lines) {
    // theory_lines: plot elements for columns 2 (success), 3 (loss), 4 (goodput), with the
    // column as THEORY_COLUMN to be replaced.
    std::string out;
    const struct {
        const char *ylabel;
        const char *range;
        const char *columns; // x:y:low:high
        int theory_column;
        bool log;
    } panels[] = {
        {"frame success (byte-exact)", "[0:1.05]", "1:2:3:4", 2, false},
        {"frame loss (1 - success)", "[1e-6:1]", "1:5:6:7", 3, true},
        {"goodput (payload bits per channel bit)", "[0:1.05]", "1:8:9:10", 4, false},
    };
    for (const auto &p : panels) {
        out += p.log ? "set logscale y\nset format y '10^{%L}'\n"
                     : "unset logscale y\nset format y '%g'\n";
        out += std::string("set ylabel '") + p.ylabel + "'\nset yrange " + p.range + "\n";
        out += "plot \\\n";
        for (size_t i = 0; i < series.size(); ++i) {
            const char *colour = PLOT_COLOURS[i % std::size(PLOT_COLOURS)];
            const int point = PLOT_POINT_TYPES[i % std::size(PLOT_POINT_TYPES)];
            // Later series are drawn smaller, over the earlier ones, so that both show.
            const double size = 1.4 - 0.18 * static_cast<double>(i % 5);
            out += "  $" + block + " index " + std::to_string(i) + " using " + p.columns +
                   " with yerrorlines lc rgb '" + colour + "' pt " + std::to_string(point) +
                   " ps " + gp_number(size) + " title " + quoted(series[i].title) + ", \\\n";
        }
        std::string theory = theory_lines;
        for (size_t at; (at = theory.find("THEORY_COLUMN")) != std::string::npos;)
            theory.replace(at, 13, std::to_string(p.theory_column));
        out += theory + "  NaN notitle\n";
    }
    return out;
}

PlotOutcome write_plot(const std::string &stem, const std::vector<ReportRow> &rows,
                       const std::vector<Chain> &chains, std::string &message) {
    std::vector<const ReportRow *> coded, meters;
    std::set<int> lengths;
    for (const auto &row : rows) {
        if (row.channel == "ge" || !row.result.error.empty() || row.result.frames == 0 ||
            row.ber <= 0)
            continue;
        if (row.result.meter_total_bits) {
            if (row.meter_ber)
                meters.push_back(&row);
            continue;
        }
        coded.push_back(&row);
        lengths.insert(row.length);
    }
    if (coded.empty() && meters.empty()) {
        message = "no point on a binary symmetric or AWGN channel to plot";
        return PlotOutcome::NothingToPlot;
    }
    const bool ebn0_axis =
        !coded.empty() && std::all_of(coded.begin(), coded.end(),
                                      [](const ReportRow *r) { return r->ebn0_db.has_value(); });
    const auto x = ebn0_axis ? ebn0_of : ber_of;
    const std::vector<PlotSeries> series = group_series(coded, lengths.size() > 1);

    double lo = INFINITY, hi = -INFINITY;
    for (const auto *row : coded)
        lo = std::min(lo, x(*row)), hi = std::max(hi, x(*row));
    for (const auto *row : meters)
        lo = std::min(lo, row->ber), hi = std::max(hi, row->ber);
    if (ebn0_axis) {
        lo -= 0.5;
        hi += 0.5;
    } else {
        lo /= 2;
        hi = std::min(hi * 2, 0.5);
    }

    PlotScript script;
    script.data("points", rate_blocks(series, x));

    // Theory: x, success, loss, goodput per series that has a formula, then the uncoded
    // baseline of every frame length. Against Eb/N0 each series has its own p at a given
    // Eb/N0, from its code rate.
    constexpr int STEPS = 160;
    std::vector<std::string> theory;
    std::string theory_plot;
    int blocks = 0;
    auto curve = [&](const CodeShape &shape, int length, int coded_bytes) {
        const double rate = static_cast<double>(length) / coded_bytes;
        for (int i = 0; i <= STEPS; ++i) {
            const double f = static_cast<double>(i) / STEPS;
            const double at = ebn0_axis ? lo + (hi - lo) * f : lo * std::pow(hi / lo, f);
            const double p = ebn0_axis ? awgn_bit_error(at, rate) : at;
            const double success = frame_success(shape, length, p).value_or(0);
            theory.push_back(gp_number(at) + " " + gp_number(success) + " " +
                             gp_number(std::max(1 - success, 1e-9)) + " " +
                             gp_number(success * (length - 2) / coded_bytes));
        }
        theory.push_back("");
        theory.push_back("");
        return blocks++;
    };
    for (size_t i = 0; i < series.size(); ++i) {
        const ReportRow *first = series[i].rows.front();
        const Chain *chain = nullptr;
        for (const auto &c : chains)
            if (c.name() == first->module && !c.meter)
                chain = &c;
        if (chain == nullptr || !first->theory_intact ||
            chain->codec.shape.kind == CodeShape::Kind::None)
            continue;
        const int block = curve(chain->codec.shape, first->length, first->result.coded_length);
        theory_plot += "  $theory index " + std::to_string(block) +
                       " using 1:THEORY_COLUMN with lines lc rgb '" +
                       PLOT_COLOURS[i % std::size(PLOT_COLOURS)] + "' dt 2 notitle, \\\n";
    }
    const bool raw = std::all_of(coded.begin(), coded.end(),
                                 [](const ReportRow *r) { return r->framing == "raw"; });
    if (raw) {
        CodeShape uncoded;
        uncoded.kind = CodeShape::Kind::None;
        for (int length : lengths) {
            const int block = curve(uncoded, length, length);
            theory_plot +=
                "  $theory index " + std::to_string(block) +
                " using 1:THEORY_COLUMN with lines lc rgb 'black' lw 2 dt 3 title " +
                quoted(lengths.size() > 1 ? "uncoded " + std::to_string(length) + " B (theory)"
                                          : std::string("uncoded (theory)")) +
                ", \\\n";
        }
        if (blocks > static_cast<int>(lengths.size()))
            theory_plot += "  NaN with lines lc rgb 'gray40' dt 2 title 'theory (RS: lower "
                           "bound)', \\\n";
    }
    if (blocks > 0)
        script.data("theory", theory);
    // A meter that took a damaged frame for its reference compares against the wrong bits: its
    // reading is drawn apart, not as a measurement.
    std::vector<std::string> meter_lines, false_reference_lines;
    for (const auto *row : meters)
        (row->meter_misled ? false_reference_lines : meter_lines)
            .push_back(gp_number(row->ber) + " " + gp_number(*row->meter_ber));
    if (!meter_lines.empty())
        script.data("meters", meter_lines);
    if (!false_reference_lines.empty())
        script.data("false_references", false_reference_lines);

    const std::string framing = raw ? "" : ", " + coded.front()->framing + " framing";
    const std::string frames =
        lengths.size() == 1 ? std::to_string(*lengths.begin()) + "-byte frames (FCS included)"
                            : std::string("frames of several lengths (FCS included)");
    const std::string title =
        ebn0_axis ? frames + " over BPSK on an AWGN channel, hard decisions" + framing
                  : frames + " over a binary symmetric channel" + framing;
    std::string caption = "Points: measured, 95 % Wilson intervals";
    if (raw)
        caption += "; dashed: theory of each series (RS: bounded distance, a lower bound); "
                   "dotted: uncoded";
    else
        caption += "; no theory: the formulas know no framing";
    if (ebn0_axis)
        caption += ". Eb is the energy per frame bit (FCS included), each series at its own "
                   "code rate";
    caption += ".";
    if (!false_reference_lines.empty())
        caption += " Open squares: the meter took a damaged frame for its reference, so its "
                   "reading is not a measurement.";
    const std::string coincide = coinciding_series(series, x);
    const bool codecs = !series.empty();
    const int panels = (codecs ? 3 : 0) + (meters.empty() ? 0 : 1);

    const int height = 330 * panels + 110;
    std::string body =
        panel_layout(panels, height, title, caption + (coincide.empty() ? "" : " " + coincide));
    if (ebn0_axis)
        body += "set xlabel 'E_b/N_0 (dB)'\nunset logscale x\n";
    else
        body += "set xlabel 'channel bit error probability p'\nset logscale x\n"
                "set format x '10^{%L}'\n";
    body += "set xrange [" + gp_number(lo) + ":" + gp_number(hi) + "]\n";
    if (codecs)
        body += rate_panels(series, "points", blocks > 0 ? theory_plot : "");
    if (!meters.empty()) {
        double meter_hi = hi;
        for (const auto *row : meters)
            meter_hi = std::max(meter_hi, *row->meter_ber * 1.5);
        body += "set xlabel 'channel bit error probability p'\nset logscale x\n"
                "set format x '10^{%L}'\nset xrange [" +
                gp_number(ebn0_axis ? 1e-6 : lo) + ":" + gp_number(ebn0_axis ? 0.5 : hi) + "]\n";
        body += "set ylabel 'bit error ratio measured by the meter'\nset logscale y\n"
                "set format y '10^{%L}'\nset yrange [" +
                gp_number(ebn0_axis ? 1e-6 : lo) + ":" + gp_number(meter_hi) + "]\n";
        body += "plot ";
        if (!meter_lines.empty())
            body += "$meters using 1:2 with points lc rgb 'dark-red' pt 5 title 'meter', \\\n  ";
        if (!false_reference_lines.empty())
            body += "$false_references using 1:2 with points lc rgb 'gray50' pt 4 ps 1.5 title "
                    "'false reference', \\\n  ";
        body += "x with lines lc rgb 'black' dt 3 title 'channel p'\n";
    }
    script.add(body);
    return script.render(stem, 1000, height, message);
}

} // namespace kf::lab
