/*
 * Builds one self-contained gnuplot script and runs it to draw the same picture as SVG and PNG.
 * data() collects inline data blocks, panel_layout() returns the commands that open a multiplot
 * with a caption beneath, and render() joins the blocks and the plot commands in body_, writes the
 * script and starts gnuplot. The body has to leave a multiplot open, since render() appends the
 * command that closes it.
 */
#include "plot_script.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kf::lab {

std::string quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Six significant digits: 65.0 / 800 is written as 0.08125. The buffer has room for any double in
// this format.
std::string gp_number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

namespace {

// A text as a gnuplot double-quoted string, its lines apart at "\n".
std::string double_quoted(const std::vector<std::string> &lines) {
    std::string out = "\"";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += "\\n";
        // Quotes and backslashes from the text are escaped, so that the one escape gnuplot
        // interprets is the line break inserted above.
        for (char c : lines[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
    }
    return out + "\"";
}

// Greedy wrapping at spaces. With width 10, aaa bbb cccc breaks after bbb, since 7 + 1 + 4 exceeds
// 10. A word longer than the width gets a line of its own uncut, and an empty text gives one empty
// line, so the result is never empty.
std::vector<std::string> wrap(const std::string &text, size_t width) {
    std::vector<std::string> lines(1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        start = end + 1;
    }
    return lines;
}

} // namespace

std::string panel_layout(int panels, int height, const std::string &title,
                         const std::string &caption) {
    const std::vector<std::string> lines = wrap(caption, 150);
    const double h = height;
    // Pixel distances become fractions of the height, as gnuplot's screen coordinates ask. With a
    // height of 800 and two caption lines the panels end at (30 + 75) / 800 = 0.13125 and the
    // caption starts at 32 / 800 = 0.04, so a longer caption pushes the panels up.
    const double bottom = (15.0 * static_cast<double>(lines.size()) + 75) / h;
    const double caption_top = (15.0 * static_cast<double>(lines.size()) + 2) / h;
    std::string out = "set label 99 " + double_quoted(lines) + " at screen 0.01, screen " +
                      gp_number(caption_top) + " font ',9'\n";
    out += "set grid\nset key outside right top\n";
    out += "set multiplot layout " + std::to_string(panels) + ",1 title " + quoted(title) +
           " margins 0.08,0.76," + gp_number(bottom) + "," + gp_number(1 - 40 / h) +
           " spacing 0.08," + gp_number(65 / h) + "\n";
    return out;
}

// Adds a named block that the body can plot as $name. A line consisting of EOD alone would end the
// block early.
void PlotScript::data(const std::string &name, const std::vector<std::string> &lines) {
    data_ += "$" + name + " << EOD\n";
    for (const auto &line : lines)
        data_ += line + "\n";
    data_ += "EOD\n";
}

PlotOutcome PlotScript::render(const std::string &stem, int width, int height,
                               std::string &message) const {
    const std::string script_path = stem + ".gp";
    const std::string svg_path = stem + ".svg";
    const std::string png_path = stem + ".png";
    std::string script = "# Drawn by kisslab: gnuplot " + script_path + " redraws " + svg_path +
                         " and " + png_path + ".\n" + data_;
    const std::string size = std::to_string(width) + "," + std::to_string(height);
    // The data blocks stand ahead of this loop and serve both passes. The reset clears labels and
    // axis settings left by the SVG pass, so the PNG starts from the same state.
    script += "do for [format in 'svg png'] {\n"
              "reset\n"
              "if (format eq 'svg') {\n"
              "  set terminal svg size " +
              size +
              " dynamic enhanced font 'Sans,12' background rgb 'white'\n"
              "  set output " +
              quoted(svg_path) +
              "\n"
              "} else {\n"
              "  set terminal pngcairo size " +
              size +
              " enhanced font 'Sans,10' background rgb 'white'\n"
              "  set output " +
              quoted(png_path) + "\n}\n" + body_ + "unset multiplot\nset output\n}\n";

    std::FILE *gp = std::fopen(script_path.c_str(), "w");
    if (gp == nullptr) {
        message = "cannot write " + script_path;
        return PlotOutcome::Failed;
    }
    const bool written = std::fwrite(script.data(), 1, script.size(), gp) == script.size();
    // Buffered output may fail as late as the close, so its result counts as well as that of the
    // write. The close comes first in the test so that it also happens after a short write.
    if (std::fclose(gp) != 0 || !written) {
        message = "cannot write " + script_path;
        return PlotOutcome::Failed;
    }
    const std::string command = "gnuplot \"" + script_path + "\"";
    if (std::system(command.c_str()) != 0) {
        message = "gnuplot failed or is not installed; the script is " + script_path;
        return PlotOutcome::Failed;
    }
    message = svg_path + " and " + png_path;
    return PlotOutcome::Drawn;
}

} // namespace kf::lab
