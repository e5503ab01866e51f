/*
 * Draws up to three pictures of one sweep and decides whether missing ones count as a failure.
 * write_pictures tries each in turn and gathers paths and errors; report_pictures prints the error
 * and returns the verdict.
 */
#include "lab/report/plot.h"

#include <cstdio>
#include <functional>

namespace kf::lab {

Pictures write_pictures(const std::string &stem, const PlotSources &sources,
                        const std::vector<ReportRow> &rows, const std::vector<Chain> &chains) {
    Pictures pictures;
    std::string message, nothing;
    const struct {
        std::string stem;
        std::function<PlotOutcome(std::string &)> draw;
    } all[] = {
        {stem, [&](std::string &m) { return write_plot(stem, sources, rows, chains, m); }},
        {stem + "-bursts",
         [&](std::string &m) { return write_burst_plot(stem + "-bursts", sources, rows, m); }},
        {stem + "-depths",
         [&](std::string &m) { return write_depth_plot(stem + "-depths", sources, rows, m); }},
    };
    // A picture that fails does not stop the others, so paths and error may both be filled. Of the
    // pictures with nothing to draw, only the first reason is kept.
    for (const auto &picture : all) {
        const PlotOutcome drawn = picture.draw(message);
        if (drawn == PlotOutcome::Drawn) {
            pictures.paths.push_back(picture.stem + ".svg");
            pictures.paths.push_back(picture.stem + ".png");
        } else if (drawn == PlotOutcome::Failed)
            pictures.error += (pictures.error.empty() ? "" : "; ") + message;
        else if (nothing.empty())
            nothing = message;
    }
    if (pictures.paths.empty() && pictures.error.empty()) {
        pictures.error = nothing + "; give several --bsc or --ebn0 values, a --ge-family or a "
                                   "module at several depths";
        pictures.nothing_to_draw = true;
    }
    return pictures;
}

bool report_pictures(const Pictures &pictures, bool plot_asked) {
    if (pictures.error.empty())
        return false;
    // Having nothing to draw is a mere note unless a plot was asked for; a picture that failed
    // counts as a failure either way.
    const bool failure = !pictures.nothing_to_draw || plot_asked;
    std::fprintf(stderr, "kisslab: no plot: %s (%s)\n", pictures.error.c_str(),
                 failure ? "--no-plot skips it" : "the table and the CSV hold the results");
    return failure;
}

} // namespace kf::lab
