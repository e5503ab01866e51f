#pragma once
// A picture drawn by one of the checked-in gnuplot scripts (plots/*.gp), which read the sweep's
// CSV: kisslab writes a header <stem>.gp with what varies (texts, ranges, the series and how
// their rows are told) that loads the script, and runs gnuplot on it for SVG and PNG.
#include <string>
#include <vector>

namespace kf::lab {

enum class PlotOutcome { Drawn, NothingToPlot, Failed };

// Where a sweep's pictures come from: its CSV, the directory of the scripts.
struct PlotSources {
    std::string csv;
    std::string scripts;
};

class PlotHeader {
public:
    // `script` is the file name of the picture's script in the scripts' directory.
    explicit PlotHeader(std::string script) : script_(std::move(script)) {}

    void text(const std::string &name, const std::string &value);
    void number(const std::string &name, double value);
    // An array of texts or numbers; an empty one is left out.
    void texts(const std::string &name, const std::vector<std::string> &values);
    void numbers(const std::string &name, const std::vector<double> &values);
    // The caption, wrapped into lines, as the text array `caption`.
    void caption(const std::string &text);
    // A file beside the CSV that the script reads, as a path relative to the header.
    void file(const std::string &name, const std::string &path);

    // Writes <stem>.gp and runs gnuplot on it for <stem>.svg and <stem>.png. `message` is the
    // pictures' names, or what went wrong.
    PlotOutcome render(const std::string &stem, const PlotSources &sources,
                       std::string &message) const;

private:
    // An array of items already in gnuplot's form.
    void array(const std::string &name, const std::vector<std::string> &items);

    std::string script_;
    std::string lines_;
};

// The scripts' directory: plots/ beside the program, ../share/kissfec/plots from it, or the
// source tree's, seen from the build tree; "" when none holds them.
std::string find_plot_scripts(const std::string &program_dir);

// A text as a gnuplot single-quoted string.
std::string quoted(const std::string &text);
// A number as gnuplot reads it back.
std::string gp_number(double v);

} // namespace kf::lab
