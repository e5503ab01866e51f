/*
 * Turns lists of modules, lengths and channels into simulation points and runs them.
 * resolve_modules reads the user's list, while coding_modules gathers what is present by itself;
 * both give the chains that grid_points crosses with lengths and channels. run_grid then simulates
 * the points and pairs each with its result as a report row. A seed depends on the point itself
 * and not on its place in the grid, so adding other points does not change it.
 */
#include "grid.h"

#include "commands.h"
#include "sweep.h"
#include "threads.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace kf::lab {

// Parses the whole list before resolving any module. On false, error says why, and chains may
// already hold the entries resolved before the failing one.
bool resolve_modules(const std::string &dist_dir, const std::string &text, int default_depth,
                     std::vector<GridChain> &chains, std::string &error) {
    chains.clear();
    std::vector<std::pair<std::string, int>> entries;
    std::stringstream items(text);
    std::string item;
    bool all = false;
    while (std::getline(items, item, ',')) {
        if (item.empty())
            continue;
        if (item == "all") {
            all = true;
            continue;
        }
        const auto at = item.find('@');
        int depth = -1;
        if (at != std::string::npos) {
            const std::string digits = item.substr(at + 1);
            // The tests run from left to right and protect std::stoi, which throws on text without
            // digits and on overflow. At most five digits always fit an int: 99999 converts and is
            // then refused by the range test. "@-1" fails because of its sign.
            if (digits.empty() || digits.size() > 5 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(digits) > 65535) {
                error = "'" + item + "': a depth is a number from 0 to 65535";
                return false;
            }
            depth = std::stoi(digits);
        }
        entries.emplace_back(item.substr(0, at), depth);
    }
    if (all) {
        std::vector<std::pair<std::string, int>> present;
        for (const auto &name : known_module_names()) {
            ModuleRef ref;
            if (probe_module(dist_dir, name, ref, error))
                present.emplace_back(name, -1);
            else
                std::fprintf(stderr, "kisslab: skipping %s\n", error.c_str());
        }
        // The chain without coding goes in last, as the base line for the modules before it.
        present.emplace_back("none", -1);
        entries.insert(entries.begin(), present.begin(), present.end());
    }
    for (const auto &[name, depth] : entries) {
        GridChain c;
        if (!resolve_chain(dist_dir, name, c.chain, error))
            return false;
        // A depth written on the item itself is refused if the module has no such field, whereas
        // default_depth is passed over quietly on the next line, so that it can serve a mixed
        // list.
        if (depth >= 0 && !c.chain.codec.has_depth) {
            error = "'" + name + "' has no depth field";
            return false;
        }
        c.depth = c.chain.codec.has_depth ? (depth >= 0 ? depth : default_depth) : -1;
        chains.push_back(c);
    }
    if (chains.empty()) {
        error = "no module given";
        return false;
    }
    return true;
}

// Leaves out meters and, without a message, modules that cannot be probed or resolved. A module
// with a depth field appears once for each value in depths, and not at all if that list is empty;
// the others appear once.
std::vector<GridChain> coding_modules(const std::string &dist_dir, const std::vector<int> &depths) {
    std::vector<GridChain> chains;
    std::string error;
    std::vector<std::string> names;
    for (const auto &name : known_module_names()) {
        ModuleRef ref;
        if (probe_module(dist_dir, name, ref, error) && !ref.meter)
            names.push_back(name);
    }
    names.push_back("none");
    for (const auto &name : names) {
        GridChain c;
        if (!resolve_chain(dist_dir, name, c.chain, error))
            continue;
        if (!c.chain.codec.has_depth) {
            chains.push_back(c);
            continue;
        }
        for (int depth : depths) {
            c.depth = depth;
            chains.push_back(c);
        }
    }
    return chains;
}

std::vector<PointSetup> grid_points(const std::vector<GridChain> &chains,
                                    const std::vector<ChannelParams> &channels,
                                    const GridSetup &setup) {
    std::vector<PointSetup> points;
    // Lengths vary slowest and channels fastest. Two lengths, three chains and four channels make
    // 24 points, the first four being the first chain at the first length.
    for (int length : setup.lengths)
        for (const auto &c : chains)
            for (const auto &channel : channels) {
                PointSetup point;
                point.chain = c.chain;
                point.depth = c.depth;
                point.channel = channel;
                point.length = length;
                point.framing = setup.framing;
                point.deliver_partial = setup.deliver_partial;
                point.limits = setup.limits;
                // Framing and partial delivery are not part of the seed, so a raw and an HDLC run
                // of the same point start from the same one.
                point.seed = seed_for_point(setup.seed, c.chain.name(), channel, length,
                                            c.chain.codec.has_depth ? std::max(c.depth, 0) : -1);
                points.push_back(point);
            }
    return points;
}

std::vector<ReportRow> run_grid(const std::vector<PointSetup> &points, const GridSetup &setup) {
    SweepOptions run;
    run.jobs = setup.jobs != 0 ? setup.jobs : platform::processor_count();
    run.time_budget = setup.time_budget;
    // More workers than points would stand idle, so the message gives the smaller number: 3 points
    // on 8 processors are reported as 3 workers.
    std::fprintf(stderr, "kisslab: %zu points on %u workers\n", points.size(),
                 std::min<unsigned>(run.jobs, static_cast<unsigned>(points.size())));
    const std::vector<PointResult> results = run_sweep(points, run);
    std::vector<ReportRow> rows;
    // Pairs points and results by index, which relies on run_sweep keeping the order of the
    // points.
    for (size_t i = 0; i < points.size(); ++i)
        rows.push_back(make_row(points[i], results[i]));
    return rows;
}

} // namespace kf::lab
