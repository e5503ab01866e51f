#pragma once
// What is reported of a point: the measured rates beside the formulas, as table rows and CSV.
#include "lab/link/simulation.h"
#include "lab/link/theory.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kf::lab {

struct ReportRow {
    std::string module;  // the chain's name
    int depth = -1;      // interleaving depth typed in, -1 where the module has none
    std::string channel; // "bsc", "awgn", "ge"
    std::string channel_label;
    double ber = 0;        // the channel's bit error probability (burst channel: its mean)
    double mean_burst = 0; // burst channel: mean bits in the bad state
    std::optional<double> ebn0_db;
    int length = 0;
    std::string framing = "raw";
    PointResult result;
    double code_rate = 0;
    double intact_rate = 0;
    Interval intact_ci{0, 1};
    std::optional<double> theory_intact; // binary symmetric channels only
    bool theory_is_bound = false;        // a lower bound rather than the exact value
    double goodput = 0;                  // payload bits delivered intact per channel bit
    Interval goodput_ci{0, 0};           // from the interval of the intact frames
    std::optional<double> theory_goodput;
    double channel_ber = 0;             // as measured
    std::optional<double> residual_ber; // bit errors left in received frames of the sent length
    std::optional<double> meter_ber;    // the meter's own ratio
    std::string command;                // the command that reproduces the row, if known

    // Name with the depth, for tables and plot keys: "fecweave d=8".
    std::string series() const;
    // The measured rate agrees with the formula: inside the interval, or above its lower end
    // where the formula is a lower bound. True where there is no formula.
    bool consistent_with_theory() const;
};

ReportRow make_row(const PointSetup &setup, const PointResult &result);

// The shortest decimal text that reads back as exactly v.
std::string round_trip(double v);

// One value of a row, typed, for the CSV and JSON writers; Empty where the row has none.
struct Cell {
    enum class Kind { Empty, Unsigned, Signed, Real, Text };
    Kind kind = Kind::Empty;
    uint64_t u = 0;
    int64_t i = 0;
    double real = 0;
    std::string text;
};

// The CSV columns, the row's values in their order, a CSV line of them (numbers in round-trip
// form, with its newline), the header line, and the whole table.
const std::vector<std::string> &csv_columns();
std::vector<Cell> row_cells(const ReportRow &row);
std::string csv_line(const ReportRow &row);
std::string csv_header();
void write_csv(std::FILE *out, const std::vector<ReportRow> &rows);
// The fields of one CSV line (without its newline), double quotes undone.
std::vector<std::string> csv_fields(const std::string &line);
// A row read back from the fields of a CSV line under `columns`, with what the pictures and
// tables use; false when a column is missing or a value does not read.
bool row_from_csv(const std::vector<std::string> &columns, const std::vector<std::string> &fields,
                  ReportRow &row);
// The row as one JSON object keyed by the CSV columns.
nlohmann::ordered_json row_json(const ReportRow &row);

void print_table(std::FILE *out, const std::vector<ReportRow> &rows);
// The report of one point in words (kisslab simulate).
void print_point(std::FILE *out, const ReportRow &row, const Chain &chain);

} // namespace kf::lab
