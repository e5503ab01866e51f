// The depth picture: goodput against the interleaving depth, one series per module, frame
// length and channel, the best depth of each marked.
#include "lab/report/plot.h"

#include <algorithm>
#include <set>

namespace kf::lab {

PlotOutcome write_depth_plot(const std::string &stem, const std::vector<ReportRow> &rows,
                             std::string &message) {
    struct Group {
        std::string title;
        std::vector<const ReportRow *> rows;
    };
    std::vector<Group> groups;
    std::set<std::string> channels;
    std::set<int> depths;
    for (const auto &row : rows) {
        if (row.depth < 1 || !row.result.error.empty() || row.result.frames == 0 ||
            row.result.meter_total_bits)
            continue;
        channels.insert(row.channel_label);
        depths.insert(row.depth);
    }
    for (const auto &row : rows) {
        if (row.depth < 1 || !row.result.error.empty() || row.result.frames == 0 ||
            row.result.meter_total_bits)
            continue;
        std::string title = row.module + ", " + std::to_string(row.length) + " B";
        if (channels.size() > 1)
            title += ", " + row.channel_label;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group &g) { return g.title == title; });
        if (it == groups.end()) {
            groups.push_back({title, {}});
            it = groups.end() - 1;
        }
        it->rows.push_back(&row);
    }
    const bool any =
        std::any_of(groups.begin(), groups.end(), [](const Group &g) { return g.rows.size() > 1; });
    if (!any) {
        message = "no module swept over two depths or more";
        return PlotOutcome::NothingToPlot;
    }

    PlotScript script;
    std::vector<std::string> points, best;
    for (auto &g : groups) {
        std::sort(g.rows.begin(), g.rows.end(),
                  [](const ReportRow *a, const ReportRow *b) { return a->depth < b->depth; });
        points.push_back("# " + g.title);
        const ReportRow *top = g.rows.front();
        for (const auto *row : g.rows) {
            points.push_back(std::to_string(row->depth) + " " + gp_number(row->goodput) + " " +
                             gp_number(row->goodput_ci.low) + " " +
                             gp_number(row->goodput_ci.high));
            if (row->goodput > top->goodput)
                top = row;
        }
        points.push_back("");
        points.push_back("");
        best.push_back(std::to_string(top->depth) + " " + gp_number(top->goodput) + " " +
                       "\"d=" + std::to_string(top->depth) + "\"");
    }
    script.data("points", points);
    double top_goodput = 0;
    for (const auto &g : groups)
        for (const auto *row : g.rows)
            top_goodput = std::max(top_goodput, row->goodput_ci.high);
    script.data("best", best);

    const std::string over = channels.size() == 1 ? "over " + *channels.begin()
                                                  : std::string("over several burst channels");
    const std::string framing = groups.front().rows.front()->framing == "raw"
                                    ? ""
                                    : ", " + groups.front().rows.front()->framing + " framing";
    const int height = 600;
    std::string body = panel_layout(
        1, height, "goodput against interleaving depth " + over + framing,
        "Points: measured goodput, 95 % intervals from those of the intact frames. Open "
        "circles: each series' best depth; depths whose interval reaches it do as well.");
    body += "set xlabel 'interleaving depth (codewords)'\nset logscale x 2\nset format x '%g'\n"
            "set xrange [" +
            gp_number(*depths.begin() / 1.4) + ":" + gp_number(*depths.rbegin() * 1.4) +
            "]\nset ylabel 'goodput (payload bits per channel bit)'\nset yrange [0:" +
            gp_number(std::min(1.0, top_goodput * 1.15)) + "]\n";
    body += "plot \\\n";
    for (size_t i = 0; i < groups.size(); ++i)
        body += "  $points index " + std::to_string(i) +
                " using 1:2:3:4 with yerrorlines lc rgb '" +
                PLOT_COLOURS[i % std::size(PLOT_COLOURS)] + "' pt " +
                std::to_string(PLOT_POINT_TYPES[i % std::size(PLOT_POINT_TYPES)]) +
                " ps 0.8 title " + quoted(groups[i].title) + ", \\\n";
    body += "  $best using 1:2 with points lc rgb 'black' pt 6 ps 2.5 title 'best depth', \\\n"
            "  $best using 1:2:3 with labels offset 3,0.8 font ',10' notitle\n";
    script.add(body);
    return script.render(stem, 1000, height, message);
}

} // namespace kf::lab
