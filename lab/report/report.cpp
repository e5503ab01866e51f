/*
 * Turns the measured result of each point into a row of derived figures and presents such rows as
 * CSV, JSON, a table or a detailed text. make_row() computes the rates, intervals and theory
 * values once, and the writers only format them. CSV and JSON share one list of typed cells, which
 * must stand in the same order as the column names; the CSV reader looks fields up by name
 * instead. What was not measured or does not apply is left empty rather than written as zero, and
 * the reader restores that difference for the optional fields.
 */
#include "lab/report/report.h"

#include "lab/cli/validate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

namespace kf::lab {
namespace {

std::string number(double v, const char *format = "%.6g") {
    char buf[40];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// An absent count prints as nothing, which keeps "not counted" apart from a counted 0.
std::string optional_count(const std::optional<int64_t> &v) {
    return v ? std::to_string(*v) : "";
}

// Quotes a field only if it holds a comma, a quote or a line feed, and doubles the quotes inside:
// a "b" becomes "a ""b""". csv_fields() undoes this.
std::string csv_field(const std::string &text) {
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

// Both 0 and -1 give the bare module name; only a positive depth is added, as in "name d=4".
std::string ReportRow::series() const {
    return depth > 0 ? module + " d=" + std::to_string(depth) : module;
}

// Tells whether the measurement contradicts the formula. Without a theory value there is nothing
// to contradict, so the answer is true.
bool ReportRow::consistent_with_theory() const {
    if (!theory_intact)
        return true;
    // A lower bound may lie far below the measurement without conflict, so only the upper end
    // counts: a bound of 0.90 agrees with [0.95, 0.99] but not with [0.80, 0.85].
    if (theory_is_bound)
        return *theory_intact <= intact_ci.high;
    return intact_ci.low <= *theory_intact && *theory_intact <= intact_ci.high;
}

// Derives every figure of a row from the setup and the raw counts. Each division is guarded, so a
// point that sent nothing gives zeros or empty fields instead of a division by zero.
ReportRow make_row(const PointSetup &setup, const PointResult &r) {
    ReportRow row;
    row.module = setup.chain.name();
    // -1 marks a codec that has no depth at all; a codec that has one gets 0 or more, with
    // negative settings raised to 0. The CSV leaves the cell empty for -1, and row_from_csv()
    // turns the empty cell back into -1.
    row.depth = setup.chain.codec.has_depth ? std::max(setup.depth, 0) : -1;
    row.channel = setup.channel.kind_name();
    row.channel_label = setup.channel.label();
    row.length = setup.length;
    row.framing = framing_name(setup.framing);
    row.result = r;
    // The code rate must be set before the next line, which passes it to the channel to get the
    // bit error probability.
    row.code_rate = r.code_rate(setup.length);
    row.ber = setup.channel.bit_error_probability(row.code_rate);
    if (setup.channel.kind == ChannelKind::Awgn)
        row.ebn0_db = setup.channel.ebn0_db;
    if (setup.channel.kind == ChannelKind::GilbertElliott)
        row.mean_burst = setup.channel.mean_burst();
    const double frames = static_cast<double>(r.frames);
    row.intact_rate = r.frames > 0 ? r.intact / frames : 0;
    row.intact_ci = wilson_interval(r.intact, r.frames);
    // The length includes the two FCS bytes, which are not payload: a frame of 102 bytes carries
    // 800 payload bits.
    const double payload_bits = (setup.length - 2) * 8.0;
    // Payload bits of the intact frames per bit sent through the channel. With 90 intact frames of
    // 800 payload bits and 160000 channel bits this is 72000 / 160000 = 0.45.
    row.goodput = r.channel_bits > 0 ? r.intact * payload_bits / r.channel_bits : 0;
    if (r.channel_bits > 0) {
        // The goodput if every frame came through intact; scaling the interval of the intact rate
        // by it gives the interval of the goodput. For 100 such frames it is 80000 / 160000 = 0.5,
        // so [0.82, 0.94] becomes [0.41, 0.47].
        const double per_frame = frames * payload_bits / r.channel_bits;
        row.goodput_ci = {row.intact_ci.low * per_frame, row.intact_ci.high * per_frame};
    }
    row.channel_ber =
        r.channel_bits > 0 ? static_cast<double>(r.channel_flips) / r.channel_bits : 0;
    // Left empty when no received bits were compared, so that "nothing to compare" does not read
    // as "no errors left".
    if (r.residual_bits > 0)
        row.residual_ber = static_cast<double>(r.residual_bit_errors) / r.residual_bits;
    // The meter compares frames with the last intact one; without one it counts no errors.
    if (r.meter_total_bits && *r.meter_total_bits > 0 && r.meter_reference)
        row.meter_ber = r.meter_ratio ? *r.meter_ratio
                                      : static_cast<double>(r.meter_error_bits.value_or(0)) /
                                            static_cast<double>(*r.meter_total_bits);
    // The formulas know the bits of the coded frame alone, not a framing around them.
    if ((setup.channel.kind == ChannelKind::BinarySymmetric ||
         setup.channel.kind == ChannelKind::Awgn) &&
        setup.framing == Framing::Raw && r.coded_length > 0) {
        const CodeShape &shape = setup.chain.codec.shape;
        // May come back empty when there is no formula for the shape, hence the test before the
        // theoretical goodput is derived from it. That one divides by the coded bits of one frame:
        // 0.9 * 800 / (8 * 200) = 0.45 for 200 coded bytes.
        row.theory_intact = frame_success(shape, setup.length, row.ber);
        row.theory_is_bound = !shape.exact();
        if (row.theory_intact)
            row.theory_goodput = *row.theory_intact * payload_bits / (8.0 * r.coded_length);
    }
    return row;
}

// The names, in the order of the cells from row_cells(). csv_line() and row_json() pair names and
// cells by position alone, so a column added, removed or moved here needs the same change there,
// and in row_from_csv() if it is to be read back.
const std::vector<std::string> &csv_columns() {
    static const std::vector<std::string> columns = {"module",
                                                     "channel",
                                                     "ber",
                                                     "length",
                                                     "frames",
                                                     "intact",
                                                     "damaged",
                                                     "undetected",
                                                     "lost",
                                                     "corrected_frames",
                                                     "missed_frames",
                                                     "code_rate",
                                                     "theory_intact",
                                                     "depth",
                                                     "ebn0_db",
                                                     "channel_params",
                                                     "coded_length",
                                                     "intact_rate",
                                                     "intact_low",
                                                     "intact_high",
                                                     "theory_bound",
                                                     "goodput",
                                                     "theory_goodput",
                                                     "channel_ber",
                                                     "residual_ber",
                                                     "meter_total_bits",
                                                     "meter_error_bits",
                                                     "meter_ber",
                                                     "meter_false_references",
                                                     "useful_mbps",
                                                     "seconds",
                                                     "framing",
                                                     "framing_lost",
                                                     "framing_non_octet",
                                                     "framing_aborts",
                                                     "goodput_low",
                                                     "goodput_high",
                                                     "mean_burst",
                                                     "command"};
    return columns;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 0.1 stays "0.1". The longest such text has 24 characters, so the buffer
// suffices and the error code needs no test.
std::string round_trip(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The one place that decides what a row exports. The cells keep their type, so CSV can print whole
// numbers without loss and JSON can store numbers as numbers.
std::vector<Cell> row_cells(const ReportRow &row) {
    const PointResult &r = row.result;
    using K = Cell::Kind;
    auto u = [](uint64_t v) { return Cell{K::Unsigned, v, 0, 0, {}}; };
    // An absent optional becomes a default cell instead of a zero; `real` below does the same, and
    // `text` treats an empty string that way.
    auto i = [](std::optional<int64_t> v) { return v ? Cell{K::Signed, 0, *v, 0, {}} : Cell{}; };
    auto real = [](std::optional<double> v) { return v ? Cell{K::Real, 0, 0, *v, {}} : Cell{}; };
    auto text = [](const std::string &v) { return v.empty() ? Cell{} : Cell{K::Text, 0, 0, 0, v}; };
    auto flag = [&](bool v) { return i(v ? 1 : 0); };
    // Must follow csv_columns() entry by entry. Some cells depend on the row: the depth needs a
    // codec that has one, the bound flag a theory value, the false references a meter, and the
    // mean burst a "ge" channel.
    return {
        text(row.module),
        text(row.channel),
        real(row.ber),
        i(row.length),
        u(r.frames),
        u(r.intact),
        u(r.damaged),
        u(r.undetected),
        u(r.lost),
        i(r.corrected_frames),
        i(r.missed_frames),
        real(row.code_rate),
        real(row.theory_intact),
        row.depth >= 0 ? i(row.depth) : Cell{},
        real(row.ebn0_db),
        text(row.channel_label),
        i(r.coded_length),
        real(row.intact_rate),
        real(row.intact_ci.low),
        real(row.intact_ci.high),
        row.theory_intact ? flag(row.theory_is_bound) : Cell{},
        real(row.goodput),
        real(row.theory_goodput),
        real(row.channel_ber),
        real(row.residual_ber),
        i(r.meter_total_bits),
        i(r.meter_error_bits),
        real(row.meter_ber),
        r.meter_total_bits ? u(r.meter_false_references) : Cell{},
        real(r.useful_mbps(row.length)),
        real(r.seconds),
        text(row.framing),
        u(r.framing_lost),
        u(r.framing_non_octet),
        u(r.framing_aborts),
        real(row.goodput_ci.low),
        real(row.goodput_ci.high),
        row.channel == "ge" ? real(row.mean_burst) : Cell{},
        text(row.command),
    };
}

std::string csv_header() {
    std::string line;
    for (const auto &column : csv_columns())
        line += (line.empty() ? "" : ",") + column;
    return line + "\n";
}

std::string csv_line(const ReportRow &row) {
    std::string line;
    // A flag rather than a test for an empty line, because the first cell may itself be empty and
    // the comma after it must still be written.
    bool first = true;
    for (const Cell &cell : row_cells(row)) {
        if (!first)
            line += ',';
        first = false;
        switch (cell.kind) {
        case Cell::Kind::Empty:
            break;
        case Cell::Kind::Unsigned:
            line += std::to_string(cell.u);
            break;
        case Cell::Kind::Signed:
            line += std::to_string(cell.i);
            break;
        case Cell::Kind::Real:
            // Written with round_trip(), so a row read back holds exactly the same doubles.
            line += round_trip(cell.real);
            break;
        case Cell::Kind::Text:
            line += csv_field(cell.text);
            break;
        }
    }
    return line + "\n";
}

// Splits one record given without its line end, since a trailing line feed would become part of
// the last field. An empty line gives one empty field, and a comma at the end gives an empty last
// field.
std::vector<std::string> csv_fields(const std::string &line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The doubled quote must be tested first, as either of its characters alone would switch
        // the quoting: inside quotes, "" adds one quote and skips the second character.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Rebuilds a row by column name, so the order of the columns does not matter and unknown ones are
// ignored. A different number of fields returns false with `row` untouched; a missing column or a
// malformed number also returns false, but by then `row` has been overwritten.
bool row_from_csv(const std::vector<std::string> &columns, const std::vector<std::string> &fields,
                  ReportRow &row) {
    if (fields.size() != columns.size())
        return false;
    // Holds pointers into `fields`, which is not copied and outlives the map.
    std::map<std::string, const std::string *> at;
    for (size_t i = 0; i < columns.size(); ++i)
        at[columns[i]] = &fields[i];
    bool ok = true;
    // Returns a reference, so a missing column needs an object that lives on: the static empty
    // string. It also clears `ok`, which stays false from then on, so one check at the end covers
    // all fields.
    auto text = [&](const char *name) -> const std::string & {
        static const std::string none;
        const auto it = at.find(name);
        ok = ok && it != at.end();
        return it == at.end() ? none : *it->second;
    };
    // The type of the second argument selects how the text is parsed. An empty cell is a valid
    // absence and leaves `ok` alone, so the callers choose the default.
    auto number = [&]<typename T>(const char *name, T v) -> std::optional<T> {
        const std::string &t = text(name);
        if (t.empty())
            return std::nullopt;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole field must be consumed, so "12x" fails although 12 was read. When nothing can
        // be parsed, from_chars leaves `v` at its starting 0.
        ok = ok && r.ec == std::errc() && r.ptr == t.data() + t.size();
        return v;
    };
    auto real = [&](const char *name) { return number(name, 0.0); };
    auto whole = [&](const char *name) { return number(name, int64_t{0}); };
    auto count = [&](const char *name) { return number(name, uint64_t{0}).value_or(0); };
    // Starts from a fresh row, so nothing from an earlier use of the object survives in fields the
    // CSV does not carry.
    row = ReportRow{};
    PointResult &r = row.result;
    row.module = text("module");
    row.channel = text("channel");
    row.channel_label = text("channel_params");
    row.framing = text("framing");
    row.command = text("command");
    row.ber = real("ber").value_or(0);
    row.length = static_cast<int>(whole("length").value_or(0));
    row.depth = static_cast<int>(whole("depth").value_or(-1));
    row.ebn0_db = real("ebn0_db");
    row.mean_burst = real("mean_burst").value_or(0);
    r.frames = count("frames");
    r.intact = count("intact");
    r.damaged = count("damaged");
    r.undetected = count("undetected");
    r.lost = count("lost");
    // These two stay optional, unlike the counts above, because an empty cell means they were not
    // counted.
    r.corrected_frames = whole("corrected_frames");
    r.missed_frames = whole("missed_frames");
    r.coded_length = static_cast<int>(whole("coded_length").value_or(0));
    r.meter_total_bits = whole("meter_total_bits");
    r.meter_error_bits = whole("meter_error_bits");
    r.seconds = real("seconds").value_or(0);
    r.framing_lost = count("framing_lost");
    r.framing_non_octet = count("framing_non_octet");
    r.framing_aborts = count("framing_aborts");
    r.meter_false_references = count("meter_false_references");
    // The derived figures are read, not computed again by make_row(): the CSV has no column for
    // the channel bits, flips or residual counts they came from.
    row.code_rate = real("code_rate").value_or(0);
    row.intact_rate = real("intact_rate").value_or(0);
    // An absent interval becomes [0, 1], which excludes no rate.
    row.intact_ci = {real("intact_low").value_or(0), real("intact_high").value_or(1)};
    row.theory_intact = real("theory_intact");
    row.theory_is_bound = whole("theory_bound").value_or(0) != 0;
    row.goodput = real("goodput").value_or(0);
    row.goodput_ci = {real("goodput_low").value_or(0), real("goodput_high").value_or(0)};
    row.theory_goodput = real("theory_goodput");
    row.channel_ber = real("channel_ber").value_or(0);
    row.residual_ber = real("residual_ber");
    row.meter_ber = real("meter_ber");
    return ok;
}

void write_csv(std::FILE *out, const std::vector<ReportRow> &rows) {
    std::fputs(csv_header().c_str(), out);
    for (const auto &row : rows)
        std::fputs(csv_line(row).c_str(), out);
}

namespace {

// An empty cell leaves the switch and becomes null, so each JSON object has the same keys whatever
// was measured.
nlohmann::ordered_json cell_json(const Cell &cell) {
    switch (cell.kind) {
    case Cell::Kind::Unsigned:
        return cell.u;
    case Cell::Kind::Signed:
        return cell.i;
    case Cell::Kind::Real:
        return cell.real;
    case Cell::Kind::Text:
        return cell.text;
    case Cell::Kind::Empty:
        break;
    }
    return nullptr;
}

} // namespace

// The ordered JSON type keeps keys as inserted, so they appear in the order of the CSV columns.
// Every column index is also used on the cells, which is why both lists must be equally long.
nlohmann::ordered_json row_json(const ReportRow &row) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    const auto &columns = csv_columns();
    const auto cells = row_cells(row);
    for (size_t k = 0; k < columns.size(); ++k)
        object[columns[k]] = cell_json(cells[k]);
    return object;
}

void print_table(std::FILE *out, const std::vector<ReportRow> &rows) {
    // Optional columns are decided over all rows beforehand, so the heading and the lines below it
    // agree.
    const bool framed = std::any_of(rows.begin(), rows.end(),
                                    [](const ReportRow &row) { return row.framing != "raw"; });
    // Points on the AWGN channel are told by their Eb/N0, in a column of its own.
    const bool awgn = std::any_of(rows.begin(), rows.end(),
                                  [](const ReportRow &row) { return row.ebn0_db.has_value(); });
    // The widths repeat those of the row format further down, and a change to one needs the same
    // change to the other. The Eb/N0 heading is 8 characters wide, like "%7.2f " in the rows.
    std::fprintf(out, "%-20s %-4s %s%-9s %8s %-26s %-9s %7s %5s %7s %7s %5s %7s %6s%s\n", "module",
                 "chan", awgn ? "EbN0 dB " : "", "ber", "frames", "byte-exact [95% CI]", "theory",
                 "damaged", "undet", "correct", "missed", "rate", "goodput", "Mb/s",
                 framed ? " framing-lost" : "");
    for (const auto &row : rows) {
        const PointResult &r = row.result;
        // A failed point has no figures worth showing, so its message takes their place and the
        // table goes on with the next row.
        if (!r.error.empty()) {
            std::fprintf(out, "%-20s %-4s %-9.3g  error: %s\n", row.series().c_str(),
                         row.channel.c_str(), row.ber, r.error.c_str());
            continue;
        }
        char measured[40];
        std::snprintf(measured, sizeof measured, "%.4f [%.4f,%.4f]", row.intact_rate,
                      row.intact_ci.low, row.intact_ci.high);
        // One column serves three uses: "=0.9000" is an exact prediction, ">0.9000" a lower bound,
        // and a row with a meter shows the meter's bit error ratio in their place, or "no ref"
        // when it has none.
        std::string theory = "-";
        if (row.theory_intact)
            theory = std::string(row.theory_is_bound ? ">" : "=")
                         .append(number(*row.theory_intact, "%.4f"));
        if (row.meter_ber)
            theory = std::string("ber ").append(number(*row.meter_ber, "%.2e"));
        else if (r.meter_total_bits)
            theory = "no ref";
        std::string ebn0;
        // In a table that mixes channels, rows without Eb/N0 get 8 spaces, so that the following
        // columns stay aligned.
        if (awgn)
            ebn0 = row.ebn0_db ? number(*row.ebn0_db, "%7.2f ") : std::string(8, ' ');
        // The counts are cast because %llu requires exactly unsigned long long, whatever type the
        // counters have on the platform.
        std::fprintf(
            out, "%-20s %-4s %s%-9.3g %8llu %-26s %-9s %7llu %5llu %7s %7s %5.3f %7.4f %6.1f",
            row.series().c_str(), row.channel.c_str(), ebn0.c_str(), row.ber,
            static_cast<unsigned long long>(r.frames), measured, theory.c_str(),
            static_cast<unsigned long long>(r.damaged),
            static_cast<unsigned long long>(r.undetected),
            optional_count(r.corrected_frames).c_str(), optional_count(r.missed_frames).c_str(),
            row.code_rate, row.goodput, r.useful_mbps(row.length));
        if (framed)
            std::fprintf(out, " %12llu", static_cast<unsigned long long>(r.framing_lost));
        std::fprintf(out, "\n");
    }
}

// Prints everything known about a single point. `chain` must be the one the row was made from,
// since names, code shape and meter are taken from it and the figures from the row.
void print_point(std::FILE *out, const ReportRow &row, const Chain &chain) {
    const PointResult &r = row.result;
    std::fprintf(out, "module       %s", row.module.c_str());
    if (!chain.codec.path.empty())
        std::fprintf(out, " (\"%s\")", chain.codec.display_name.c_str());
    if (chain.meter)
        std::fprintf(out, " -> \"%s\"", chain.meter->display_name.c_str());
    // An empty depth_note() means the depth really interleaves; otherwise the depth is printed
    // with the remark that it does not. A codec without a depth (-1) prints neither.
    if (row.depth >= 0 && depth_note(row.depth).empty())
        std::fprintf(out, ", interleaving depth %d", row.depth);
    else if (row.depth >= 0)
        std::fprintf(out, ", depth %d: no interleaving", row.depth);
    // For these two channels only the bits sent are given, without an error probability or a count
    // of flipped bits.
    if (row.channel == "minimodem" || row.channel == "direwolf")
        std::fprintf(out, "\nchannel      %s: a real modem, %llu coded bits sent through it\n",
                     row.channel_label.c_str(), static_cast<unsigned long long>(r.channel_bits));
    else
        std::fprintf(
            out,
            "\nchannel      %s: bit error probability %.6g, measured %.6g (%llu of %llu bits)\n",
            row.channel_label.c_str(), row.ber, row.channel_ber,
            static_cast<unsigned long long>(r.channel_flips),
            static_cast<unsigned long long>(r.channel_bits));
    std::fprintf(out,
                 "frames       %llu of %d bytes (FCS included), coded to %d bytes: code rate %.4f, "
                 "%.3f channel bits per useful bit\n",
                 static_cast<unsigned long long>(r.frames), row.length, r.coded_length,
                 row.code_rate, row.code_rate > 0 ? 1 / row.code_rate : 0.0);
    std::fprintf(out, "received     byte-exact %llu (%.6f, 95%% Wilson interval [%.6f, %.6f])\n",
                 static_cast<unsigned long long>(r.intact), row.intact_rate, row.intact_ci.low,
                 row.intact_ci.high);
    std::fprintf(
        out, "             damaged %llu (of which pass their FCS, undetected: %llu), lost %llu\n",
        static_cast<unsigned long long>(r.damaged), static_cast<unsigned long long>(r.undetected),
        static_cast<unsigned long long>(r.lost));
    if (row.framing != "raw")
        std::fprintf(out,
                     "framing      %s: %llu sent frames lost to framing (%llu frames dropped for "
                     "a partial octet, %llu aborted)\n",
                     row.framing.c_str(), static_cast<unsigned long long>(r.framing_lost),
                     static_cast<unsigned long long>(r.framing_non_octet),
                     static_cast<unsigned long long>(r.framing_aborts));
    // The relation, the formula's name and the verdict belong together: for a bound, the remark at
    // the end appears only when the whole measured interval lies below it, as
    // consistent_with_theory() decides.
    if (row.theory_intact)
        std::fprintf(out, "theory       byte-exact %s %.6f (%s)%s\n",
                     row.theory_is_bound ? ">=" : "=", *row.theory_intact,
                     chain.codec.shape.kind == CodeShape::Kind::ReedSolomon
                         ? "bounded-distance decoding of every codeword, a lower bound"
                     : chain.codec.shape.kind == CodeShape::Kind::Triple ? "majority of three"
                                                                         : "(1-p)^bits",
                     row.consistent_with_theory() ? "" : "  <- outside the measured interval");
    if (row.residual_ber)
        std::fprintf(out, "bit errors   left in received frames: %.6g\n", *row.residual_ber);
    for (const auto &line : r.receiver_log)
        std::fprintf(out, "module log   %s\n", line.c_str());
    for (const auto &line : r.meter_log)
        std::fprintf(out, "meter log    %s\n", line.c_str());
    if (chain.meter) {
        // The string made by number() is a temporary that lives until the fprintf call has ended,
        // so its c_str() may be passed here but must not be stored.
        std::fprintf(out, "meter        bit error ratio %s beside the channel's %.6g",
                     row.meter_ber ? number(*row.meter_ber).c_str()
                                   : "(none: no intact frame came to serve as reference)",
                     row.channel_ber);
        // The rate left after decoding is added only when the chain has a codec with a path; it
        // lets the meter's figure be compared with both the channel and the decoder's output.
        if (row.residual_ber && !chain.codec.path.empty())
            std::fprintf(out, " and %.6g left after decoding", *row.residual_ber);
        std::fprintf(out, "\n");
        // A damaged frame that passes its FCS looks intact to the meter, which then compares later
        // frames with wrong content; the count warns that the ratio above may be affected.
        if (r.meter_false_references != 0)
            std::fprintf(out,
                         "             (%llu damaged frames passed their FCS and became the "
                         "meter's reference)\n",
                         static_cast<unsigned long long>(r.meter_false_references));
        if (r.meter_capped)
            std::fprintf(
                out,
                "             (frames limited to keep the meter's counts in the 32-bit range)\n");
    }
    std::fprintf(
        out, "throughput   %.1f useful Mb/s (payload, FCS excluded), %.0f frames/s, in %.3f s%s\n",
        r.useful_mbps(row.length), r.frames_per_second(), r.seconds,
        r.stopped_by_time ? ", stopped by the time limit" : "");
}

} // namespace kf::lab
