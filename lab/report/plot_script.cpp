/*
 * Collects gnuplot assignments as lines of text, writes them into a small script that loads one of
 * the shared plot scripts, and runs gnuplot on it. The setters of the header only append to one
 * string, in the order they are called; render() puts the directory and file variables before
 * those lines and the `load` after them, so the loaded script finds everything set. The pictures
 * are drawn under temporary names and take their final names only when gnuplot succeeded and both
 * have content. A second helper looks for the directory that holds the shared scripts.
 */
#include "lab/report/plot_script.h"

#include "host_system.h"
#include "lab/report/output_file.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#ifndef KISSLAB_PLOTS_SOURCE
#define KISSLAB_PLOTS_SOURCE "plots"
#endif

namespace kf::lab {

// In gnuplot's single quotes a backslash stands for itself and only the quote needs care, by
// doubling: it's becomes 'it''s'. Paths and labels therefore need no other escaping.
std::string quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Keeps six significant digits, so this is for ranges and captions; values that must match the CSV
// exactly go through round_trip() instead.
std::string gp_number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

namespace {

// Fills lines greedily at spaces. An empty text still gives one empty line, and a word longer than
// `width` is never split but gets a line of its own.
std::vector<std::string> wrap(const std::string &text, size_t width) {
    std::vector<std::string> lines(1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the joining space: with width 150, a line of 145 characters still takes a word
        // of 4 (145 + 1 + 4 = 150), while a word of 5 opens a new line.
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        start = end + 1;
    }
    return lines;
}

std::string file_name(const std::string &path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

void PlotHeader::text(const std::string &name, const std::string &value) {
    lines_ += name + " = " + quoted(value) + "\n";
}

void PlotHeader::number(const std::string &name, double value) {
    lines_ += name + " = " + gp_number(value) + "\n";
}

void PlotHeader::array(const std::string &name, const std::vector<std::string> &items) {
    if (items.empty())
        return;
    // The items are already in gnuplot's form, so two texts come out as: array name[2] = ['a',
    // 'b'].
    lines_ += "array " + name + "[" + std::to_string(items.size()) + "] = [";
    for (size_t i = 0; i < items.size(); ++i)
        lines_ += (i ? ", " : "") + items[i];
    lines_ += "]\n";
}

void PlotHeader::texts(const std::string &name, const std::vector<std::string> &values) {
    std::vector<std::string> items;
    for (const auto &v : values)
        items.push_back(quoted(v));
    array(name, items);
}

void PlotHeader::numbers(const std::string &name, const std::vector<double> &values) {
    std::vector<std::string> items;
    for (double v : values)
        items.push_back(gp_number(v));
    array(name, items);
}

void PlotHeader::caption(const std::string &text) {
    texts("caption", wrap(text, 150));
}

void PlotHeader::file(const std::string &name, const std::string &path) {
    // The exists() test lets a value given on gnuplot's command line win over this default. `here`
    // must be defined earlier in the script; it makes the path follow the script when the
    // directory is moved.
    lines_ +=
        "if (!exists(" + quoted(name) + ")) " + name + " = here." + quoted(file_name(path)) + "\n";
}

std::string find_plot_scripts(const std::string &program_dir) {
    namespace fs = std::filesystem;
    const fs::path base(program_dir.empty() ? "." : program_dir);
    // The order is the order of preference. If KISSLAB_PLOTS_SOURCE is an absolute path, the `/`
    // operator drops `base` and uses it as it is.
    const fs::path candidates[] = {base / "plots", base / ".." / "share" / "kissfec" / "plots",
                                   base / KISSLAB_PLOTS_SOURCE};
    for (const auto &dir : candidates) {
        std::error_code ec;
        // The presence of page.gp identifies the directory. The overload with an error code makes
        // an absent candidate count as false instead of throwing.
        if (fs::is_regular_file(dir / "page.gp", ec))
            return fs::absolute(dir, ec).lexically_normal().string();
    }
    return "";
}

PlotOutcome PlotHeader::render(const std::string &stem, const PlotSources &sources,
                               std::string &message) const {
    const std::string script_path = stem + ".gp";
    const std::string svg_path = stem + ".svg";
    const std::string png_path = stem + ".png";
    // Checked before anything is written, so this failure leaves no script behind.
    if (sources.scripts.empty()) {
        message = "the gnuplot scripts of the pictures (plots/" + script_ +
                  ") are not installed beside kisslab";
        return PlotOutcome::Failed;
    }
    {
        AtomicFile gp(script_path);
        gp.write("# Drawn by kisslab from " + file_name(sources.csv) + ": gnuplot " + script_path +
                 " redraws " + file_name(svg_path) + " and " + file_name(png_path) +
                 " beside it.\n# What varies is set here; the picture itself is " + script_ +
                 " in the directory `plots`.\n");
        // dir_of walks back from the end of the script's own path to the last slash or backslash:
        // "out/a.gp" gives "out/", and "a.gp" gives an empty string.
        gp.write("dir_of(s, k) = k < 1 ? '' : s[k:k] eq '/' || s[k:k] eq '\\' ? s[1:k] : "
                 "dir_of(s, k - 1)\n"
                 "here = dir_of(ARG0, strlen(ARG0))\n");
        gp.write("if (!exists('plots')) plots = " + quoted(sources.scripts) + "\n");
        // render() is const and cannot append to its own lines, so a second header gathers the
        // file variables, which must come before the picture's own lines.
        PlotHeader files(script_);
        files.file("csv", sources.csv);
        files.file("svg", svg_path);
        files.file("png", png_path);
        gp.write(files.lines_);
        gp.write(lines_);
        gp.write("load plots.'/" + script_ + "'\n");
        gp.commit();
    }

    // gnuplot draws into temporary files, renamed once complete; the header's own output names
    // are the final ones, for those who run it again.
    auto drawing_of = [](const std::string &path) {
        // The temporary file lies in the directory of the final one, so the rename stays within
        // one file system, and the process id keeps two runs with the same stem from drawing into
        // one file.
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
    // The -e commands run before the script, so `svg` and `png` already exist when its exists()
    // tests are reached and the temporary names are kept.
    const int status = platform::run_program(
        {"gnuplot", "-e", "svg = " + quoted(svg_drawing) + "; png = " + quoted(png_drawing),
         script_path},
        error);
    std::error_code ec;
    auto drawn = [&](const std::string &drawing) {
        // On failure file_size returns the largest possible value, which would pass the comparison
        // alone; `ec` is read after the call has set it.
        return std::filesystem::file_size(drawing, ec) > 0 && !ec;
    };
    const bool both = status == 0 && drawn(svg_drawing) && drawn(png_drawing);
    // No final picture is replaced unless both drawings are complete. On a failure the drawings
    // are removed, but the script stays and the message names it, so it can be run by hand.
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
