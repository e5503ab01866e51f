/*
 * Turns the raw counts of a simulated point into rates, intervals and theory values, and writes
 * them as CSV, as a table or as a detailed text. make_row() does the deriving, and the three
 * writers mainly format what it stored. Values that do not apply to a point stay empty optionals,
 * which the CSV shows as empty fields, so that they cannot be mistaken for a measured 0.
 */
#include "report.h"

#include <cmath>

namespace kf::lab {
namespace {

std::string number(double v, const char *format = "%.6g") {
    char buf[40];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// An absent value gives an empty text and not a 0.
std::string optional_number(const std::optional<double> &v, const char *format = "%.6g") {
    return v ? number(*v, format) : "";
}

std::string optional_count(const std::optional<int64_t> &v) {
    return v ? std::to_string(*v) : "";
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b,c becomes "a""b,c". Module names and channel labels go through here, as a label may list
// several parameters.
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

// The name under which a row is shown and, in the plot, grouped with others. Depth 0 and the -1 of
// a codec without a depth both give the bare module name; depth 8 adds d=8.
std::string ReportRow::series() const {
    return depth > 0 ? module + " d=" + std::to_string(depth) : module;
}

// Without a theory value there is nothing to contradict, so the answer is true. A lower bound is
// broken only if it lies above the whole interval: 0.90 agrees with [0.95, 0.97], while 0.98 does
// not. An exact value has to lie inside the interval, ends included.
bool ReportRow::consistent_with_theory() const {
    if (!theory_intact)
        return true;
    if (theory_is_bound)
        return *theory_intact <= intact_ci.high;
    return intact_ci.low <= *theory_intact && *theory_intact <= intact_ci.high;
}

// Derives a row from one point. The order matters in places: the code rate feeds the bit error
// probability, and that feeds the theory. Counts of zero are guarded before they serve as
// divisors, so a point that sent nothing gets rates of 0 or absent values.
ReportRow make_row(const PointSetup &setup, const PointResult &r) {
    ReportRow row;
    row.module = setup.chain.name();
    // -1 marks a codec without a depth, which the CSV leaves blank and print_point() omits. For a
    // codec that has one, a negative setting is recorded as 0.
    row.depth = setup.chain.codec.has_depth ? std::max(setup.depth, 0) : -1;
    row.channel = setup.channel.kind_name();
    row.channel_label = setup.channel.label();
    row.length = setup.length;
    row.result = r;
    row.code_rate = r.code_rate(setup.length);
    // The channel needs the code rate because Eb/N0 counts energy per information bit: at the same
    // Eb/N0 a lower rate leaves less energy for each channel bit and so raises the error
    // probability.
    row.ber = setup.channel.bit_error_probability(row.code_rate);
    if (setup.channel.kind == ChannelKind::Awgn)
        row.ebn0_db = setup.channel.ebn0_db;
    const double frames = static_cast<double>(r.frames);
    row.intact_rate = r.frames > 0 ? r.intact / frames : 0;
    row.intact_ci = wilson_interval(r.intact, r.frames);
    // The length includes two FCS bytes, which are not payload: 256 bytes carry 254 * 8 = 2032
    // payload bits. If 900 of 1000 such frames arrive intact over 2400000 channel bits, the
    // goodput is 900 * 2032 / 2400000 = 0.762.
    const double payload_bits = (setup.length - 2) * 8.0;
    row.goodput = r.channel_bits > 0 ? r.intact * payload_bits / r.channel_bits : 0;
    row.channel_ber =
        r.channel_bits > 0 ? static_cast<double>(r.channel_flips) / r.channel_bits : 0;
    // Stays absent when no bits were compared, which differs from a ratio of 0 with no errors
    // found.
    if (r.residual_bits > 0)
        row.residual_ber = static_cast<double>(r.residual_bit_errors) / r.residual_bits;
    // The meter compares frames with the last intact one; without one it counts no errors.
    if (r.meter_total_bits && *r.meter_total_bits > 0 && r.meter_reference)
        row.meter_ber = r.meter_ratio ? *r.meter_ratio
                                      : static_cast<double>(r.meter_error_bits.value_or(0)) /
                                            static_cast<double>(*r.meter_total_bits);
    // The formulas take a single p for independent bit errors, which the bursts of a
    // Gilbert-Elliott channel do not satisfy. The coded length is the divisor of the theoretical
    // goodput below, so 0 is excluded here.
    if (setup.channel.kind != ChannelKind::GilbertElliott && r.coded_length > 0) {
        const CodeShape &shape = setup.chain.codec.shape;
        row.theory_intact = frame_success(shape, setup.length, row.ber);
        row.theory_is_bound = !shape.exact();
        // The success probability times the payload share of the coded frame: 0.9 with 2032
        // payload bits in 300 coded bytes gives 0.9 * 2032 / 2400 = 0.762. The measured goodput
        // divides by the channel bits counted in the run instead.
        if (row.theory_intact)
            row.theory_goodput = *row.theory_intact * payload_bits / (8.0 * r.coded_length);
    }
    return row;
}

// The header of the CSV, in the order of the fields that write_csv() builds. Nothing ties the two
// lists together, so a column added or moved here needs the same change there, or values appear
// under the wrong names. The list is built once, and the reference stays valid until the program
// ends.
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
                                                     "seconds"};
    return columns;
}

// Writes the header and one line per row, also for a row that carries an error; the error text
// itself has no column. Rates near 1 get eight digits, as six would hide small differences between
// them.
void write_csv(std::FILE *out, const std::vector<ReportRow> &rows) {
    const auto &columns = csv_columns();
    for (size_t i = 0; i < columns.size(); ++i)
        std::fprintf(out, "%s%s", i ? "," : "", columns[i].c_str());
    std::fprintf(out, "\n");
    for (const auto &row : rows) {
        const PointResult &r = row.result;
        const std::vector<std::string> fields = {
            csv_field(row.module),
            row.channel,
            number(row.ber),
            std::to_string(row.length),
            std::to_string(r.frames),
            std::to_string(r.intact),
            std::to_string(r.damaged),
            std::to_string(r.undetected),
            std::to_string(r.lost),
            optional_count(r.corrected_frames),
            optional_count(r.missed_frames),
            number(row.code_rate),
            optional_number(row.theory_intact, "%.8g"),
            row.depth >= 0 ? std::to_string(row.depth) : "",
            optional_number(row.ebn0_db),
            csv_field(row.channel_label),
            std::to_string(r.coded_length),
            number(row.intact_rate, "%.8g"),
            number(row.intact_ci.low, "%.8g"),
            number(row.intact_ci.high, "%.8g"),
            row.theory_intact ? (row.theory_is_bound ? "1" : "0") : "",
            number(row.goodput),
            optional_number(row.theory_goodput),
            number(row.channel_ber),
            optional_number(row.residual_ber),
            optional_count(r.meter_total_bits),
            optional_count(r.meter_error_bits),
            optional_number(row.meter_ber),
            r.meter_total_bits ? std::to_string(r.meter_false_references) : "",
            number(r.useful_mbps(row.length), "%.1f"),
            number(r.seconds, "%.3f"),
        };
        for (size_t i = 0; i < fields.size(); ++i)
            std::fprintf(out, "%s%s", i ? "," : "", fields[i].c_str());
        std::fprintf(out, "\n");
    }
}

// Prints a table for reading on a terminal. The widths in the header format match those in the row
// format further down, so a change to one needs the other. Failed points print their error in
// place of the figures.
void print_table(std::FILE *out, const std::vector<ReportRow> &rows) {
    std::fprintf(out, "%-20s %-4s %-9s %8s %-26s %-9s %7s %5s %7s %7s %5s %7s %6s\n", "module",
                 "chan", "ber", "frames", "byte-exact [95% CI]", "theory", "damaged", "undet",
                 "correct", "missed", "rate", "goodput", "Mb/s");
    for (const auto &row : rows) {
        const PointResult &r = row.result;
        if (!r.error.empty()) {
            std::fprintf(out, "%-20s %-4s %-9.3g  error: %s\n", row.series().c_str(),
                         row.channel.c_str(), row.ber, r.error.c_str());
            continue;
        }
        // The usual text, such as 0.9876 [0.9800,0.9912], takes 22 characters and fits the 26 of
        // its column.
        char measured[40];
        std::snprintf(measured, sizeof measured, "%.4f [%.4f,%.4f]", row.intact_rate,
                      row.intact_ci.low, row.intact_ci.high);
        // One column serves two purposes. A theory value is marked = when exact and > when a lower
        // bound, and a dash stands for none. On a row with a meter the measured ratio replaces it,
        // or no ref when the meter had bits but gave no ratio.
        std::string theory = "-";
        if (row.theory_intact)
            theory = std::string(row.theory_is_bound ? ">" : "=")
                         .append(number(*row.theory_intact, "%.4f"));
        if (row.meter_ber)
            theory = std::string("ber ").append(number(*row.meter_ber, "%.2e"));
        else if (r.meter_total_bits)
            theory = "no ref";
        // The casts match the counts to %llu, since the type behind a 64-bit integer differs
        // between platforms.
        std::fprintf(
            out, "%-20s %-4s %-9.3g %8llu %-26s %-9s %7llu %5llu %7s %7s %5.3f %7.4f %6.1f\n",
            row.series().c_str(), row.channel.c_str(), row.ber,
            static_cast<unsigned long long>(r.frames), measured, theory.c_str(),
            static_cast<unsigned long long>(r.damaged),
            static_cast<unsigned long long>(r.undetected),
            optional_count(r.corrected_frames).c_str(), optional_count(r.missed_frames).c_str(),
            row.code_rate, row.goodput, r.useful_mbps(row.length));
    }
}

// Prints one point in full. `chain` has to be the one the row was made from, because the display
// names and the kind of code come from it and the numbers from the row.
void print_point(std::FILE *out, const ReportRow &row, const Chain &chain) {
    const PointResult &r = row.result;
    std::fprintf(out, "module       %s", row.module.c_str());
    if (!chain.codec.path.empty())
        std::fprintf(out, " (\"%s\")", chain.codec.display_name.c_str());
    if (chain.meter)
        std::fprintf(out, " -> \"%s\"", chain.meter->display_name.c_str());
    if (row.depth >= 0)
        std::fprintf(out, ", interleaving depth %d", row.depth);
    std::fprintf(
        out, "\nchannel      %s: bit error probability %.6g, measured %.6g (%llu of %llu bits)\n",
        row.channel_label.c_str(), row.ber, row.channel_ber,
        static_cast<unsigned long long>(r.channel_flips),
        static_cast<unsigned long long>(r.channel_bits));
    // The channel bits per useful bit are the inverse of the code rate: 0.5 gives 2.000. A rate of
    // 0 prints 0.000 and avoids the division.
    std::fprintf(out,
                 "frames       %llu of %d bytes (FCS included), coded to %d bytes: code rate %.4f, "
                 "%.3f channel bits per useful bit\n",
                 static_cast<unsigned long long>(r.frames), row.length, r.coded_length,
                 row.code_rate, row.code_rate > 0 ? 1 / row.code_rate : 0.0);
    std::fprintf(out, "received     byte-exact %llu (%.6f, 95%% Wilson interval [%.6f, %.6f])\n",
                 static_cast<unsigned long long>(r.intact), row.intact_rate, row.intact_ci.low,
                 row.intact_ci.high);
    // Undetected frames are a part of the damaged ones, not a further group, so intact, damaged
    // and lost are the figures to add up.
    std::fprintf(
        out, "             damaged %llu (of which pass their FCS, undetected: %llu), lost %llu\n",
        static_cast<unsigned long long>(r.damaged), static_cast<unsigned long long>(r.undetected),
        static_cast<unsigned long long>(r.lost));
    // Names the formula behind the value according to the kind of code; a kind other than the two
    // tested gets the uncoded formula. The remark at the end appears when consistent_with_theory()
    // rejects the value.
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
        // The string from number() is a temporary that lives until the end of this statement, so
        // its characters are still valid while fprintf() reads them.
        std::fprintf(out, "meter        bit error ratio %s beside the channel's %.6g",
                     row.meter_ber ? number(*row.meter_ber).c_str()
                                   : "(none: no intact frame came to serve as reference)",
                     row.channel_ber);
        // Sets the directly counted ratio beside the meter's, so the two can be compared. It is
        // left out when the codec has no module path.
        if (row.residual_ber && !chain.codec.path.empty())
            std::fprintf(out, " and %.6g left after decoding", *row.residual_ber);
        std::fprintf(out, "\n");
        // A damaged frame that passes its FCS is taken as intact by the meter, which then compares
        // later frames with wrong contents. The count shows how far the ratio may be affected.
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
    // The time limit is mentioned here because a run cut short has fewer frames than asked for,
    // and so a wider interval.
    std::fprintf(
        out, "throughput   %.1f useful Mb/s (payload, FCS excluded), %.0f frames/s, in %.3f s%s\n",
        r.useful_mbps(row.length), r.frames_per_second(), r.seconds,
        r.stopped_by_time ? ", stopped by the time limit" : "");
}

} // namespace kf::lab
