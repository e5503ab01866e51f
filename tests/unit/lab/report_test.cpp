#include "lab/report/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace kf::lab {
namespace {

// What a writer of the report puts into a file.
template <typename Write> std::string written(Write write) {
    std::FILE *f = std::tmpfile();
    write(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

std::vector<std::vector<std::string>> read_csv(const std::vector<ReportRow> &rows) {
    const std::string text = written([&](std::FILE *f) { write_csv(f, rows); });
    // Fields split at commas outside double quotes.
    std::vector<std::vector<std::string>> table;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                fields.emplace_back();
            else
                fields.back() += c;
        }
        table.push_back(fields);
    }
    return table;
}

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

TEST(Csv, ColumnsAndFields) {
    PointResult triple;
    triple.frames = 1000;
    triple.intact = 990;
    triple.damaged = 10;
    triple.undetected = 1;
    triple.coded_length = 30;
    triple.channel_bits = 240000;
    PointResult rs = triple;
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
    for (size_t i = 0; i < required.size(); ++i)
        EXPECT_EQ(table[0][i], required[i]);
    std::map<std::string, size_t> col;
    for (size_t i = 0; i < table[0].size(); ++i)
        col[table[0][i]] = i;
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
    for (const auto &c : cases) {
        row.theory_intact = c.theory;
        row.theory_is_bound = c.bound;
        EXPECT_EQ(row.consistent_with_theory(), c.consistent) << c.theory << " " << c.bound;
    }
}

// The meter's column: its ratio, "no ref" without a reference, and "false ref" once more than
// 1 % of the frames it counted (here 100 of 10 bytes) were compared with a damaged frame it took
// for its reference.
TEST(Table, MeterColumn) {
    struct Case {
        bool reference;
        uint64_t false_references, compared_with_them;
        const char *shown;
    } cases[] = {{true, 0, 0, "ber 1.00e-02"},
                 {false, 0, 0, "no ref"},
                 {true, 1, 1, "ber 1.00e-02"},
                 {true, 1, 2, "false ref"}};
    for (const auto &c : cases) {
        PointSetup setup = setup_for(CodeShape::Kind::None, ChannelKind::BinarySymmetric);
        setup.chain.codec = {};
        setup.chain.meter = ModuleRef{};
        setup.chain.meter->name = "flipcount";
        PointResult r;
        r.frames = 100;
        r.damaged = 100;
        r.coded_length = 10;
        r.channel_bits = 8000;
        r.meter_total_bits = 8000;
        r.meter_error_bits = 80;
        r.meter_reference = c.reference;
        r.meter_false_references = c.false_references;
        r.meter_false_reference_frames = c.compared_with_them;
        const std::string text =
            written([&](std::FILE *f) { print_table(f, {make_row(setup, r)}); });
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
}

} // namespace
} // namespace kf::lab
