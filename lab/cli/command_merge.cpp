// kisslab merge: the shards of one sweep (sweep --shard K/N), each a CSV beside its metadata,
// into the CSV and metadata of the whole sweep, rows in grid order as one run writes them, and
// the sweep's pictures.
// Shards that do not make one sweep (another grid, version or shard count, a shard twice, one
// missing or interrupted) are refused with exit code 3, before anything is written.
#include "lab/cli/commands.h"
#include "lab/link/modules.h"
#include "lab/report/output_file.h"
#include "lab/report/plot.h"
#include "lab/report/report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kf::lab {
namespace {

// Carries the merge command's options from the parser to run_merge, which reads all shards into
// memory, has merged_rows check them against each other and order their rows, and only then
// writes. The CSV comes first, the pictures are drawn from its rows, and the metadata comes last
// because it lists the pictures. out_dir and name together form the stem that these files share.
struct MergeOptions {
    std::vector<std::string> shards; // the shards' CSV files, each beside its metadata
    std::string out_dir = "out";
    std::string name = "sweep";
    bool no_plot = false;
    bool plot = false; // --plot: no picture drawn is an error even without gnuplot
};

// A type of its own so that run_merge can answer a refusal with EXIT_SHARDS_APART while other
// run-time errors pass through to its caller.
class ShardsApart : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One shard held whole in memory. The ordered JSON type keeps the key order, so the merged
// metadata lists its keys as the first shard does.
struct ShardFile {
    std::string csv;
    nlohmann::ordered_json meta;
    std::string header;
    std::vector<std::string> rows; // with their newlines
};

// Thrown as OutputError: a file that cannot be read is a run-time failure (exit code 1).
ShardFile read_shard(const std::string &csv) {
    ShardFile shard;
    shard.csv = csv;
    const std::string suffix = ".csv";
    // The size test comes first because the subtraction would wrap for a shorter name; it also
    // refuses a bare ".csv". compare() gives non-zero when the ending differs.
    if (csv.size() <= suffix.size() ||
        csv.compare(csv.size() - suffix.size(), suffix.size(), suffix))
        throw UsageError("merge: " + csv + " is not a shard's CSV (NAME.csv)");
    // "out/a.csv" leads to "out/a.meta.json".
    const std::string meta_path = csv.substr(0, csv.size() - suffix.size()) + ".meta.json";
    std::ifstream meta_in(meta_path, std::ios::binary);
    if (!meta_in)
        throw OutputError("cannot read " + meta_path + ", the metadata of " + csv);
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
    // reports together with the file name.
    shard.meta = nlohmann::ordered_json::parse(meta_in, nullptr, false);
    if (shard.meta.is_discarded() || !shard.meta.is_object())
        throw OutputError(meta_path + " is not the metadata of a sweep (not a JSON object)");
    std::ifstream in(csv, std::ios::binary);
    if (!in)
        throw OutputError("cannot read " + csv);
    // The first line goes to the header and the later ones to rows. The newline that getline
    // removes is put back, so even an empty first line makes the header non-empty and ends the
    // header case. An empty file leaves both empty.
    for (std::string line; std::getline(in, line);)
        (shard.header.empty() ? shard.header : shard.rows.emplace_back()) = line + "\n";
    // getline stops at the end of the file and on a read error alike; bad() tells the error apart,
    // so a half-read shard is not merged.
    if (in.bad())
        throw OutputError("cannot read " + csv);
    return shard;
}

// Reads one metadata entry as T. An absent key and a value of the wrong type both become
// ShardsApart with the shard's file name; "what" is the wording for the message.
template <typename T> T field(const ShardFile &shard, const char *key, const char *what) {
    const auto it = shard.meta.find(key);
    if (it == shard.meta.end())
        throw ShardsApart(shard.csv + " is not a shard: its metadata has no " + what);
    try {
        return it->template get<T>();
    } catch (const nlohmann::json::exception &) {
        throw ShardsApart(shard.csv + ": the metadata's " + what + " is not valid");
    }
}

// Serves error messages only, so it falls back to "?" or to a word's JSON text instead of throwing
// over odd metadata.
std::string command_of(const ShardFile &shard) {
    const auto it = shard.meta.find("command_line");
    if (it == shard.meta.end() || !it->is_array())
        return "?";
    std::vector<std::string> argv;
    for (const auto &word : *it)
        argv.push_back(word.is_string() ? word.get<std::string>() : word.dump());
    return shell_command(argv);
}

// The shards' rows in grid order; throws ShardsApart when they do not make one sweep.
std::vector<std::string> merged_rows(const std::vector<ShardFile> &shards) {
    // Needs at least one shard, which the required command-line option provides. The first shard
    // is the reference for the others and also goes through the loop itself, so its status and
    // points are checked too.
    const ShardFile &first = shards.front();
    const auto version = field<std::string>(first, "kisslab_version", "kisslab_version");
    const auto digest = field<std::string>(first, "grid_digest", "grid_digest");
    // A missing count reads as 0 and is refused below. If "shard" is not an object, value() throws
    // a JSON exception that run_merge catches.
    const auto count = field<nlohmann::ordered_json>(first, "shard", "shard").value("count", 0U);
    if (count == 0)
        throw ShardsApart(first.csv + ": the metadata's shard count is not valid");
    const auto planned = field<size_t>(first, "points_planned", "points_planned");
    std::map<unsigned, std::string> seen;
    std::vector<std::string> rows(planned);
    // Marks the grid points already taken, so that a second row for a point is noticed whatever
    // the text of the first.
    std::vector<bool> filled(planned, false);
    for (const auto &shard : shards) {
        const auto apart = [&](const std::string &why) {
            return ShardsApart(shard.csv + " and " + first.csv + " are not shards of one sweep: " +
                               why + "\n  " + command_of(shard) + "\n  " + command_of(first));
        };
        if (field<std::string>(shard, "kisslab_version", "kisslab_version") != version)
            throw apart("made by different kisslab versions");
        // The header is compared as well because all rows end up under the first shard's header;
        // other columns would give them a wrong meaning.
        if (field<std::string>(shard, "grid_digest", "grid_digest") != digest ||
            field<size_t>(shard, "points_planned", "points_planned") != planned ||
            shard.header != first.header)
            throw apart("their grids differ (modules, channels, lengths, seed, limits or "
                        "module directory)");
        const auto about = field<nlohmann::ordered_json>(shard, "shard", "shard");
        const auto this_count = about.value("count", 0U);
        const auto index = about.value("index", 0U);
        if (this_count != count)
            throw apart("split into " + std::to_string(this_count) + " and " +
                        std::to_string(count) + " shards");
        if (field<std::string>(shard, "status", "status") != "complete")
            throw ShardsApart(shard.csv + ": shard " + std::to_string(index) + "/" +
                              std::to_string(count) + " was interrupted; run it again");
        // emplace leaves an existing entry alone, so on a duplicate seen[index] still holds the
        // earlier file and the message can name both.
        if (!seen.emplace(index, shard.csv).second)
            throw ShardsApart("shard " + std::to_string(index) + "/" + std::to_string(count) +
                              " is given twice: " + seen[index] + " and " + shard.csv);
        // Entry r is the grid position of row r: points [1, 4] send the shard's two rows to slots
        // 1 and 4 of the result. The sizes must agree before one index can serve both lists.
        const auto points = about.value("points", std::vector<size_t>{});
        if (points.size() != shard.rows.size())
            throw ShardsApart(shard.csv + " has " + std::to_string(shard.rows.size()) +
                              " rows where its metadata lists " + std::to_string(points.size()));
        for (size_t r = 0; r < points.size(); ++r) {
            // The range test has to come first, since filled may only be indexed below planned.
            if (points[r] >= planned || filled[points[r]])
                throw ShardsApart(shard.csv + ": point " + std::to_string(points[r]) +
                                  " is outside the grid or in two shards");
            rows[points[r]] = shard.rows[r];
            filled[points[r]] = true;
        }
    }
    std::string missing;
    // Shard numbers start at 1: with a count of 3 and shards 1 and 3 seen, the message lists 2/3.
    for (unsigned k = 1; k <= count; ++k)
        if (!seen.count(k))
            missing +=
                (missing.empty() ? "" : ", ") + std::to_string(k) + "/" + std::to_string(count);
    if (!missing.empty())
        throw ShardsApart("missing shards: " + missing);
    return rows;
}

int run_merge(const RunContext &context, const MergeOptions &options) {
    std::vector<ShardFile> shards;
    // Stays outside the try block, so a wrong file name or an unreadable file leaves as UsageError
    // or OutputError, not as a refusal of the set.
    for (const auto &path : options.shards)
        shards.push_back(read_shard(path));
    std::vector<std::string> rows;
    try {
        rows = merged_rows(shards);
    } catch (const ShardsApart &e) {
        std::fprintf(stderr, "kisslab: merge: %s\n", e.what());
        return EXIT_SHARDS_APART;
    } catch (const nlohmann::json::exception &e) {
        // Reached through the value() calls in merged_rows, when an entry inside "shard" has the
        // wrong type; field() does not cover those.
        std::fprintf(stderr, "kisslab: merge: %s: unreadable shard metadata (%s)\n",
                     shards.front().csv.c_str(), e.what());
        return EXIT_SHARDS_APART;
    }

    const std::string stem = output_stem(options.out_dir, options.name);
    const std::string csv_path = stem + ".csv";
    const std::string meta_path = stem + ".meta.json";

    // The metadata of the whole sweep: the first shard's, with the times and workers of all.
    nlohmann::ordered_json meta = shards.front().meta;
    // The result is no longer a shard; without this entry, field() refuses it if it is given to
    // merge again.
    meta.erase("shard");
    meta["command_line"] = context.argv;
    // Taken from the shard, because the line above has already replaced the command line in meta.
    meta["sweep_command_line"] = shards.front().meta["command_line"];
    std::string started = meta.value("started_utc", ""), ended = meta.value("ended_utc", "");
    size_t workers = 0;
    std::vector<std::string> sources;
    for (const auto &shard : shards) {
        // The times are compared as text, which gives the earliest and latest only while all
        // shards write them in one fixed-width format. A shard without the entry leaves the value
        // as it is.
        started = std::min(started, shard.meta.value("started_utc", started));
        ended = std::max(ended, shard.meta.value("ended_utc", ended));
        workers += shard.meta.value("workers", size_t{0});
        sources.push_back(shard.csv);
    }
    meta["started_utc"] = started;
    meta["ended_utc"] = ended;
    meta["points_finished"] = rows.size();
    meta["workers"] = workers;
    meta["csv"] = csv_path;
    meta["merged_from"] = sources;
    {
        AtomicFile csv(csv_path);
        csv.write(shards.front().header);
        for (const auto &row : rows)
            csv.write(row);
        csv.commit();
    }

    // The pictures from the rows read back, with the theory of every module found here.
    Pictures pictures;
    if (!rows.empty() && pictures_wanted(options.no_plot, options.plot)) {
        std::string header = shards.front().header;
        // Drops the newline kept by read_shard, which would otherwise stick to the last column
        // name.
        header.pop_back();
        const std::vector<std::string> columns = csv_fields(header);
        std::vector<ReportRow> report_rows;
        std::vector<Chain> chains;
        for (const auto &line : rows) {
            ReportRow row;
            // The CSV is already committed at this point and the metadata is not, so a throw here
            // leaves the new CSV without new metadata.
            if (!row_from_csv(columns, csv_fields(line.substr(0, line.size() - 1)), row))
                throw OutputError(csv_path + ": a row that does not read back: " + line);
            report_rows.push_back(row);
            Chain chain;
            std::string error;
            // Rows repeat their module, so a chain already in the list is not resolved again. A
            // module that cannot be resolved here adds no chain and raises no error: the shards
            // can be merged where the modules are absent.
            const bool known = std::any_of(chains.begin(), chains.end(),
                                           [&](const Chain &c) { return c.name() == row.module; });
            if (!known && resolve_chain(context.dist_dir, row.module, chain, error))
                chains.push_back(chain);
        }
        pictures = write_pictures(stem, {csv_path, context.plots_dir}, report_rows, chains);
    }
    meta["plots"] = pictures.paths;
    {
        AtomicFile file(meta_path);
        file.write(meta.dump(2) + "\n");
        file.commit();
    }
    std::printf("merged %zu shards, %zu points\nCSV:  %s\nmeta: %s\n", shards.size(), rows.size(),
                csv_path.c_str(), meta_path.c_str());
    for (const auto &path : pictures.paths)
        std::printf("plot: %s\n", path.c_str());
    check_stream(stdout, "standard output");
    return report_pictures(pictures, options.plot) ? EXIT_RUN_FAILURE : EXIT_OK;
}

} // namespace

void add_merge_command(CLI::App &app, CommandRun &run) {
    auto options = std::make_shared<MergeOptions>();
    // A reference, not a copy: the parser writes into these fields later, and on_chosen hands the
    // same object to run_merge.
    MergeOptions &o = *options;
    auto *command = app.add_subcommand(
        "merge", "Merge the shards of one sweep (sweep --shard K/N) into the CSV of one run");
    checked(command
                ->add_option("shards", o.shards,
                             "The shards' CSV files, each beside its "
                             "NAME.meta.json")
                ->type_name("SHARD.csv")
                ->required(),
            check_path);
    add_output(command, o.out_dir, o.name, "the merged CSV, its metadata and the plot");
    add_plot_flags(command, o.no_plot, o.plot);
    on_chosen<MergeOptions>(command, run, options, run_merge);
}

} // namespace kf::lab
