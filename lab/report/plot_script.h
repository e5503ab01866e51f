#pragma once
// A gnuplot script that holds its own data (named data blocks) and draws itself twice, as SVG
// for the page and as PNG to paste elsewhere.
#include <string>
#include <vector>

namespace kf::lab {

enum class PlotOutcome { Drawn, NothingToPlot, Failed };

class PlotScript {
public:
    // Appends a data block `$name` of the given lines.
    void data(const std::string &name, const std::vector<std::string> &lines);
    // Appends commands that draw the picture once its terminal and output are set, in the
    // multiplot that panel_layout() begins.
    void add(const std::string &commands) { body_ += commands; }

    // Writes <stem>.gp and runs gnuplot on it for <stem>.svg and <stem>.png of `width` by
    // `height` pixels. `message` is the pictures' names, or what went wrong.
    PlotOutcome render(const std::string &stem, int width, int height, std::string &message) const;

private:
    std::string data_;
    std::string body_;
};

// The commands of a picture of `panels` panels one above the other, `height` pixels tall, with
// a title and a caption wrapped into lines below the panels, the keys on the right.
std::string panel_layout(int panels, int height, const std::string &title,
                         const std::string &caption);

// A text as a gnuplot single-quoted string.
std::string quoted(const std::string &text);
// A number as gnuplot reads it back.
std::string gp_number(double v);

inline constexpr const char *PLOT_COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                               "#9467bd", "#8c564b", "#e377c2", "#17becf",
                                               "#7f7f7f", "#bcbd22"};
// Point types that stay apart where series coincide: open and filled shapes by turns.
inline constexpr int PLOT_POINT_TYPES[] = {6, 5, 8, 7, 12, 9, 4, 13, 10, 11};

} // namespace kf::lab
