/*
 * Plots measured frame results against bit error rate or Eb/N0, with theory curves where a formula
 * applies. write_plot sorts the rows into coded points and meter points, picks the axis, groups
 * the coded points into series, computes the curves into a CSV beside the picture and passes
 * everything on as values of a PlotHeader, whose render makes the picture. The series hold
 * pointers into the caller's rows, so those must stay in place until then.
 */
#include "lab/report/plot.h"

#include "lab/report/output_file.h"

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

// The depth as the CSV writes it.
std::string csv_depth(const ReportRow &row) {
    return row.depth >= 0 ? std::to_string(row.depth) : "";
}

} // namespace

// Series come in the order of their first row, which fixes the numbers that curves refer to. A
// series is made together with its first row, so rows.front() exists for each.
std::vector<PlotSeries> group_series(const std::vector<const ReportRow *> &rows, bool with_length) {
    std::vector<PlotSeries> series;
    for (const auto *row : rows) {
        const std::string title =
            with_length ? row->series() + ", " + std::to_string(row->length) + " B" : row->series();
        auto it = std::find_if(series.begin(), series.end(),
                               [&](const PlotSeries &s) { return s.title == title; });
        if (it == series.end()) {
            series.push_back({title, {}});
            // push_back may move the elements, so the old iterator cannot be used.
            it = series.end() - 1;
        }
        it->rows.push_back(row);
    }
    return series;
}

// Names the pairs of series a reader could mistake for one. Two coincide when they share at least
// one x and their intervals overlap at every shared x: 0.90..0.94 and 0.93..0.97 overlap, while a
// single point with 0.90..0.92 against 0.93..0.97 sets the pair apart. x values are compared
// exactly, so points merely close together do not count as shared.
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

void series_header(PlotHeader &header, const std::vector<PlotSeries> &series) {
    std::vector<std::string> titles, modules, depths, lengths;
    for (const auto &s : series) {
        titles.push_back(s.title);
        modules.push_back(s.rows.front()->module);
        depths.push_back(csv_depth(*s.rows.front()));
        lengths.push_back(std::to_string(s.rows.front()->length));
    }
    header.texts("series_title", titles);
    header.texts("series_module", modules);
    header.texts("series_depth", depths);
    header.texts("series_length", lengths);
}

PlotOutcome write_plot(const std::string &stem, const PlotSources &sources,
                       const std::vector<ReportRow> &rows, const std::vector<Chain> &chains,
                       std::string &message) {
    std::vector<const ReportRow *> coded, meters;
    std::set<int> lengths;
    for (const auto &row : rows) {
        // A bit error rate of 0 has no place on a logarithmic axis and would make hi / lo below a
        // division by zero.
        if (row.channel == "ge" || !row.result.error.empty() || row.result.frames == 0 ||
            row.ber <= 0)
            continue;
        // A meter row without a measured ratio is dropped. The lengths of meter rows are not
        // collected, so lengths describes coded points only.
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
    // One coded row without Eb/N0 puts the whole plot on the bit error rate axis, and so does
    // having meter rows alone.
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
    // The margin is half a dB on the linear axis and a factor of two on the logarithmic one, where
    // rates from 0.001 to 0.3 give 0.0005 to 0.5, as 0.6 is capped.
    if (ebn0_axis) {
        lo -= 0.5;
        hi += 0.5;
    } else {
        lo /= 2;
        hi = std::min(hi * 2, 0.5);
    }

    PlotHeader header("rates.gp");
    series_header(header, series);

    // Theory: one curve of x, success, loss and goodput per series that has a formula, then
    // the uncoded baseline of every frame length, into a CSV beside the sweep's. Against
    // Eb/N0 each series has its own p at a given Eb/N0, from its code rate.
    constexpr int STEPS = 160;
    std::string theory = "curve,x,success,loss,goodput\n";
    std::vector<double> curve_series;
    std::vector<std::string> baseline_titles;
    auto curve = [&](const CodeShape &shape, int length, int coded_bytes) {
        const double rate = static_cast<double>(length) / coded_bytes;
        // The id counts the curves made so far, so a caller must add to its vector after the call,
        // not before. Two series curves and one baseline get 1, 2 and 3.
        const std::string id = std::to_string(curve_series.size() + baseline_titles.size() + 1);
        for (int i = 0; i <= STEPS; ++i) {
            const double f = static_cast<double>(i) / STEPS;
            // Even steps in dB, even ratios in error rate: halfway between 0.001 and 0.1 is 0.01.
            const double at = ebn0_axis ? lo + (hi - lo) * f : lo * std::pow(hi / lo, f);
            const double p = ebn0_axis ? awgn_bit_error(at, rate) : at;
            const double success = frame_success(shape, length, p).value_or(0);
            // Loss is held at 1e-9 or more, as a logarithmic scale cannot show 0. Goodput is the
            // payload, without the 2 FCS bytes, per coded byte: 100 bytes coded as 138 reach 98 /
            // 138, about 0.71, at full success.
            theory += id + "," + gp_number(at) + "," + gp_number(success) + "," +
                      gp_number(std::max(1 - success, 1e-9)) + "," +
                      gp_number(success * (length - 2) / coded_bytes) + "\n";
        }
    };
    for (size_t i = 0; i < series.size(); ++i) {
        const ReportRow *first = series[i].rows.front();
        const Chain *chain = nullptr;
        for (const auto &c : chains)
            if (c.name() == first->module && !c.meter)
                chain = &c;
        // Uncoded series are left out here, since the baselines below draw that curve for raw
        // framing.
        if (chain == nullptr || !first->theory_intact ||
            chain->codec.shape.kind == CodeShape::Kind::None)
            continue;
        curve(chain->codec.shape, first->length, first->result.coded_length);
        // Some series have no curve, so each curve keeps the 1-based number of its series.
        curve_series.push_back(static_cast<double>(i + 1));
    }
    // Also true with no coded rows, which keeps coded.front() below from being reached on an empty
    // list.
    const bool raw = std::all_of(coded.begin(), coded.end(),
                                 [](const ReportRow *r) { return r->framing == "raw"; });
    if (raw) {
        CodeShape uncoded;
        uncoded.kind = CodeShape::Kind::None;
        for (int length : lengths) {
            curve(uncoded, length, length);
            baseline_titles.push_back(lengths.size() > 1
                                          ? "uncoded " + std::to_string(length) + " B (theory)"
                                          : std::string("uncoded (theory)"));
        }
    }
    header.number("curves", static_cast<double>(curve_series.size()));
    header.number("baselines", static_cast<double>(baseline_titles.size()));
    header.number("bound_key", raw && !curve_series.empty() ? 1 : 0);
    if (!curve_series.empty() || !baseline_titles.empty()) {
        const std::string theory_path = stem + ".theory.csv";
        // Committed before render, so the file is complete when the picture is made. A failed
        // write leaves as an OutputError, not as a PlotOutcome.
        AtomicFile file(theory_path);
        file.write(theory);
        file.commit();
        header.file("theory", theory_path);
        header.numbers("curve_series", curve_series);
        header.texts("baseline_title", baseline_titles);
    }

    const std::string framing = raw ? "" : ", " + coded.front()->framing + " framing";
    const std::string frames =
        lengths.size() == 1 ? std::to_string(*lengths.begin()) + "-byte frames (FCS included)"
                            : std::string("frames of several lengths (FCS included)");
    header.text("title", ebn0_axis
                             ? frames + " over BPSK on an AWGN channel, hard decisions" + framing
                             : frames + " over a binary symmetric channel" + framing);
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
    const std::string coincide = coinciding_series(series, x);
    header.caption(caption + (coincide.empty() ? "" : " " + coincide));
    header.number("ebn0_axis", ebn0_axis ? 1 : 0);
    header.number("xmin", lo);
    header.number("xmax", hi);
    header.number("meters", meters.empty() ? 0 : 1);
    if (!meters.empty()) {
        double meter_hi = hi;
        for (const auto *row : meters)
            meter_hi = std::max(meter_hi, *row->meter_ber * 1.5);
        header.number("meter_xmin", ebn0_axis ? 1e-6 : lo);
        header.number("meter_xmax", ebn0_axis ? 0.5 : hi);
        header.number("meter_ymin", ebn0_axis ? 1e-6 : lo);
        header.number("meter_ymax", meter_hi);
    }
    return header.render(stem, sources, message);
}

} // namespace kf::lab
