// The depth picture: goodput against the interleaving depth, one series per module, frame
// length and channel, the best depth of each marked with those whose interval reaches it.
#include "lab/report/plot.h"

#include <algorithm>
#include <set>

namespace kf::lab {

PlotOutcome write_depth_plot(const std::string &stem, const PlotSources &sources,
                             const std::vector<ReportRow> &rows, std::string &message) {
    struct Group {
        std::string title;
        std::vector<const ReportRow *> rows;
    };
    std::vector<Group> groups;
    std::set<std::string> channels;
    for (const auto &row : rows) {
        if (row.depth < 1 || !row.result.error.empty() || row.result.frames == 0 ||
            row.result.meter_total_bits)
            continue;
        channels.insert(row.channel_label);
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
    // A module at one depth has no curve here: it only crowds the picture.
    std::erase_if(groups, [](const Group &g) {
        return std::all_of(g.rows.begin(), g.rows.end(),
                           [&](const ReportRow *r) { return r->depth == g.rows.front()->depth; });
    });
    if (groups.empty()) {
        message = "no module swept over two depths or more";
        return PlotOutcome::NothingToPlot;
    }

    PlotHeader header("depths.gp");
    // Several channels: the keys name only what sets them apart, the title what they share.
    std::string shared = *channels.begin();
    for (const auto &label : channels)
        shared.resize(
            std::mismatch(shared.begin(), shared.end(), label.begin(), label.end()).first -
            shared.begin());
    shared.resize(shared.find_last_of("(,") + 1);
    // One module and length only: the title names them and the keys only the channels.
    const bool one_kind =
        channels.size() > 1 && std::all_of(groups.begin(), groups.end(), [&](const Group &g) {
            return g.rows.front()->module == groups.front().rows.front()->module &&
                   g.rows.front()->length == groups.front().rows.front()->length;
        });
    std::vector<std::string> titles, modules, lengths, bers, bursts;
    double top_goodput = 0, low_goodput = 1;
    std::set<int> depths;
    for (const auto &g : groups) {
        const ReportRow &first = *g.rows.front();
        std::string apart = first.channel_label.substr(shared.size());
        if (!apart.empty() && apart.back() == ')')
            apart.pop_back();
        const std::string kind = first.module + ", " + std::to_string(first.length) + " B";
        titles.push_back(one_kind ? apart : channels.size() > 1 ? kind + ", " + apart : kind);
        modules.push_back(first.module);
        lengths.push_back(std::to_string(first.length));
        // Several channels: each series is told by its channel's error probability and mean
        // burst, as the CSV writes them.
        bers.push_back(channels.size() > 1 ? round_trip(first.ber) : "");
        bursts.push_back(channels.size() > 1 && first.channel == "ge" ? round_trip(first.mean_burst)
                                                                      : "");
        for (const auto *row : g.rows) {
            top_goodput = std::max(top_goodput, row->goodput_ci.high);
            low_goodput = std::min(low_goodput, row->goodput_ci.low);
            depths.insert(row->depth);
        }
    }
    header.texts("series_title", titles);
    header.texts("series_module", modules);
    header.texts("series_length", lengths);
    header.texts("series_ber", bers);
    header.texts("series_burst", bursts);

    const std::string over =
        channels.size() == 1 ? "over " + *channels.begin() : "over the channels " + shared + "...)";
    const ReportRow &first = *groups.front().rows.front();
    const std::string framing = first.framing == "raw" ? "" : ", " + first.framing + " framing";
    header.text("title",
                (one_kind ? first.module + ", " + std::to_string(first.length) + " B: " : "") +
                    "goodput against interleaving depth " + over + framing);
    header.caption("Points: measured goodput, 95 % intervals from those of the intact frames. "
                   "Circled: each series' best depth and every depth whose interval reaches it, "
                   "as good within the measurement.");
    header.number("xmin", *depths.begin() / 1.4);
    header.number("xmax", *depths.rbegin() * 1.4);
    // Series close together are shown on an axis that tells them apart.
    const double spread = top_goodput - low_goodput;
    const bool close = spread < 0.25 * top_goodput;
    header.number("ymin", close ? std::max(0.0, low_goodput - 0.15 * spread) : 0);
    header.number("ymax", close ? std::min(1.0, top_goodput + 0.3 * spread)
                                : std::min(1.0, top_goodput * 1.15));
    return header.render(stem, sources, message);
}

} // namespace kf::lab
