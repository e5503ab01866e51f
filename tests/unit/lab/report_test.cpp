/*
 * Checks the CSV form of report rows and their comparison with theory, on counts written by hand,
 * so no module is loaded and no simulation runs. A setup and a result are joined by make_row,
 * which adds derived values such as the code rate and the theoretical share of intact frames. The
 * rows then go out as CSV text and are split into fields again, to be checked by column name or
 * turned back into rows.
 */
#include "lab/report/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace kf::lab {
namespace {

// write_csv wants a C stream, so the text goes through a temporary file that vanishes when closed.
// Row 0 of the table is the header. Splitting at line ends is enough as long as no field contains
// one.
std::vector<std::vector<std::string>> read_csv(const std::vector<ReportRow> &rows) {
    std::FILE *f = std::tmpfile();
    write_csv(f, rows);
    // C requires a repositioning between writing and reading the same stream; this one also goes
    // back to the start.
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    std::vector<std::vector<std::string>> table;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        table.push_back(csv_fields(line));
    return table;
}

// Parameters of both channels are filled in, whichever is chosen. With 11 data nibbles and t = 2 a
// code word has 4 check nibbles, 15 in all; 10 bytes are 20 nibbles, so two words add 8 nibbles,
// or 4 bytes.
PointSetup setup_for(CodeShape::Kind kind, ChannelKind channel) {
    PointSetup setup;
    setup.chain.codec.name = kind == CodeShape::Kind::Triple ? "triprep" : "fecplain";
    setup.chain.codec.path = "x";
    setup.chain.codec.shape.kind = kind;
    setup.chain.codec.shape.rs_t = 2;
    setup.chain.codec.shape.rs_data_nibbles = 11;
    setup.channel.kind = channel;
    setup.channel.p = 0.01;
    setup.channel.p_bad = 0.5;
    setup.channel.good_to_bad = 0.01;
    setup.channel.bad_to_good = 0.1;
    setup.length = 10;
    return setup;
}

// The counts of a triple-repetition point of 1000 frames.
PointResult triple_result() {
    PointResult triple;
    triple.frames = 1000;
    triple.intact = 990;
    triple.damaged = 10;
    triple.undetected = 1;
    triple.coded_length = 30;
    // 10 bytes tripled are 30, or 240 bits, times 1000 frames. The undetected frame is one of the
    // 10 damaged, as 990 and 10 already make 1000.
    triple.channel_bits = 240000;
    return triple;
}

TEST(Csv, ColumnsAndFields) {
    const PointResult triple = triple_result();
    PointResult rs = triple;
    // The 10 data bytes and 4 check bytes of the setup's code.
    rs.coded_length = 14;
    rs.corrected_frames = 400;
    rs.missed_frames = 9;
    const std::vector<ReportRow> rows = {
        make_row(setup_for(CodeShape::Kind::Triple, ChannelKind::BinarySymmetric), triple),
        make_row(setup_for(CodeShape::Kind::ReedSolomon, ChannelKind::GilbertElliott), rs),
    };
    const auto table = read_csv(rows);
    ASSERT_EQ(table.size(), 3u);
    const std::vector<std::string> required = {
        "module",        "channel",   "ber",          "length", "frames",
        "intact",        "damaged",   "undetected",   "lost",   "corrected_frames",
        "missed_frames", "code_rate", "theory_intact"};
    ASSERT_GE(table[0].size(), required.size());
    // These leading columns are held to their position; the checks below find columns by name, so
    // others may follow in any order.
    for (size_t i = 0; i < required.size(); ++i)
        EXPECT_EQ(table[0][i], required[i]);
    std::map<std::string, size_t> col;
    for (size_t i = 0; i < table[0].size(); ++i)
        col[table[0][i]] = i;
    // The burst channel's label has commas in it. Unquoted, it would split and make its row longer
    // than the header.
    for (size_t r = 1; r < table.size(); ++r)
        EXPECT_EQ(table[r].size(), table[0].size()) << "row " << r;

    const auto &t = table[1];
    EXPECT_EQ(t[col["module"]], "triprep");
    EXPECT_EQ(t[col["channel"]], "bsc");
    EXPECT_EQ(t[col["ber"]], "0.01");
    EXPECT_EQ(t[col["length"]], "10");
    EXPECT_EQ(t[col["frames"]], "1000");
    EXPECT_EQ(t[col["intact"]], "990");
    EXPECT_EQ(t[col["damaged"]], "10");
    EXPECT_EQ(t[col["undetected"]], "1");
    EXPECT_EQ(t[col["lost"]], "0");
    // Never set in this result, so the field is empty, unlike lost above, where a count of none is
    // written as 0.
    EXPECT_EQ(t[col["corrected_frames"]], "");
    EXPECT_EQ(t[col["missed_frames"]], "");
    EXPECT_NEAR(std::stod(t[col["code_rate"]]), 1.0 / 3, 1e-6);
    // (1 - 0.000298)^80 for 10 bytes: 3p^2(1-p) + p^3 at p = 0.01 is 0.000298.
    EXPECT_NEAR(std::stod(t[col["theory_intact"]]), 0.976438, 1e-6);
    EXPECT_EQ(t[col["theory_bound"]], "0");

    const auto &g = table[2];
    EXPECT_EQ(g[col["channel"]], "ge");
    // Mean of the burst channel: 0.5 in the bad state, a share 0.01 / 0.11 of the time.
    EXPECT_NEAR(std::stod(g[col["ber"]]), 0.5 * 0.01 / 0.11, 1e-6);
    EXPECT_EQ(g[col["corrected_frames"]], "400");
    EXPECT_EQ(g[col["missed_frames"]], "9");
    EXPECT_EQ(g[col["theory_intact"]], "");
    // The mean lengths are the inverse of the transition probabilities: burst 1 / 0.1 = 10, gap 1
    // / 0.01 = 100.
    EXPECT_EQ(g[col["channel_params"]], "ge(pg=0,pb=0.5,burst=10,gap=100)");
}

TEST(Report, ConsistencyWithTheory) {
    PointResult r;
    r.frames = 1000;
    r.intact = 900;
    r.coded_length = 14;
    ReportRow row =
        make_row(setup_for(CodeShape::Kind::ReedSolomon, ChannelKind::BinarySymmetric), r);
    ASSERT_TRUE(row.theory_is_bound);
    // 900 / 1000: the 95 % interval is about [0.880, 0.917].
    struct Case {
        double theory;
        bool bound, consistent;
    } cases[] = {{0.90, false, true}, {0.95, false, false}, {0.85, false, false},
                 {0.90, true, true},  {0.95, true, false},  {0.50, true, true}};
    // An exact theory must lie inside the interval, so 0.95 and 0.85 both fail. A bound is a lower
    // one: 0.50 passes because more frames may arrive than it promises, and only 0.95, above the
    // interval, fails.
    for (const auto &c : cases) {
        row.theory_intact = c.theory;
        row.theory_is_bound = c.bound;
        EXPECT_EQ(row.consistent_with_theory(), c.consistent) << c.theory << " " << c.bound;
    }
}

// A merged sweep draws its pictures from rows read back from the CSV: every column comes back
// as written, a channel label with commas and a command with quotes included.
TEST(Csv, RowsReadBackAsWritten) {
    PointResult triple = triple_result();
    triple.seconds = 0.25;
    // Fills the meter and framing counts that the first row leaves alone, so the round trip covers
    // both kinds of row.
    PointResult meter = triple;
    meter.meter_total_bits = 80000;
    meter.meter_error_bits = 812;
    meter.meter_reference = true;
    meter.meter_false_references = 2;
    meter.framing_lost = 3;
    meter.framing_non_octet = 1;
    meter.framing_aborts = 2;
    std::vector<ReportRow> rows = {
        make_row(setup_for(CodeShape::Kind::Triple, ChannelKind::BinarySymmetric), triple),
        make_row(setup_for(CodeShape::Kind::ReedSolomon, ChannelKind::GilbertElliott), meter),
    };
    rows[1].command = "kisslab simulate 'a \"b\"' --ge pg=1e-05,pb=0.5";
    // The header and each line end in a newline, which is cut off before splitting so that it does
    // not stick to the last field.
    const std::vector<std::string> columns =
        csv_fields(csv_header().substr(0, csv_header().size() - 1));
    EXPECT_EQ(columns, csv_columns());
    for (const auto &row : rows) {
        const std::string line = csv_line(row);
        ReportRow back;
        ASSERT_TRUE(row_from_csv(columns, csv_fields(line.substr(0, line.size() - 1)), back))
            << line;
        // Comparing the rewritten text covers each column at once.
        EXPECT_EQ(csv_line(back), line);
    }
    ReportRow back;
    EXPECT_FALSE(row_from_csv(columns, {"triprep", "bsc"}, back)) << "too few fields";
    std::vector<std::string> fields =
        csv_fields(csv_line(rows[0]).substr(0, csv_line(rows[0]).size() - 1));
    // Field 2 is the error rate. A parser that stops at the first odd character would accept it as
    // 0.01, so the whole field has to be a number.
    fields[2] = "0.01x";
    EXPECT_FALSE(row_from_csv(columns, fields, back)) << "a number with trailing text";
}

} // namespace
} // namespace kf::lab
