#include "lab/report/plot_script.h"

#include "host_system.h"
#include "lab/report/output_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace kf::lab {

std::string quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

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
        for (char c : lines[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
    }
    return out + "\"";
}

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
    const std::string size = std::to_string(width) + "," + std::to_string(height);
    {
        AtomicFile gp(script_path);
        gp.write("# Drawn by kisslab: gnuplot " + script_path + " redraws " + svg_path + " and " +
                 png_path + ".\n");
        gp.write("if (!exists('svg')) svg = " + quoted(svg_path) + "\n");
        gp.write("if (!exists('png')) png = " + quoted(png_path) + "\n");
        gp.write(data_);
        gp.write("do for [format in 'svg png'] {\n"
                 "reset\n"
                 "if (format eq 'svg') {\n"
                 "  set terminal svg size " +
                 size +
                 " dynamic enhanced font 'Sans,12' background rgb 'white'\n"
                 "  set output svg\n"
                 "} else {\n"
                 "  set terminal pngcairo size " +
                 size +
                 " enhanced font 'Sans,10' background rgb 'white'\n"
                 "  set output png\n"
                 "}\n");
        gp.write(body_);
        gp.write("unset multiplot\nset output\n}\n");
        gp.commit();
    }

    // gnuplot draws into temporary files, renamed once complete; the script's own output names
    // are the final ones, for those who run it again.
    auto drawing_of = [](const std::string &path) {
        const std::filesystem::path final_path(path);
        std::string name = ".";
        name += final_path.filename().string();
        name += '.';
        name += std::to_string(platform::process_id());
        name += ".tmp";
        return (final_path.parent_path() / name).string();
    };
    const std::string svg_drawing = drawing_of(svg_path), png_drawing = drawing_of(png_path);
    std::string error;
    const int status = platform::run_program(
        {"gnuplot", "-e", "svg = " + quoted(svg_drawing) + "; png = " + quoted(png_drawing),
         script_path},
        error);
    std::error_code ec;
    auto drawn = [&](const std::string &drawing) {
        return std::filesystem::file_size(drawing, ec) > 0 && !ec;
    };
    const bool both = status == 0 && drawn(svg_drawing) && drawn(png_drawing);
    if (!both || !platform::replace_file(svg_drawing, output_target(svg_path), error) ||
        !platform::replace_file(png_drawing, output_target(png_path), error)) {
        std::filesystem::remove(svg_drawing, ec);
        std::filesystem::remove(png_drawing, ec);
        message = (status == 0 && error.empty() ? "gnuplot drew nothing"
                   : status > 0 && error.empty()
                       ? "gnuplot failed (exit status " + std::to_string(status) + ")"
                       : error) +
                  "; the script is " + script_path;
        return PlotOutcome::Failed;
    }
    message = svg_path + " and " + png_path;
    return PlotOutcome::Drawn;
}

} // namespace kf::lab
