/*
 * Turns measured rows into a recommendation for one link: the module to load, the depth to type
 * and the reasons. rank_advice drops rows that failed, sorts the rest by the goal, counts those
 * that come close to the first and builds the texts of an Advice. print_advice writes that Advice
 * out without ranking anything again. The two must agree on three states: nothing ranked, ranked
 * but nothing delivered, and a full recommendation; the texts are filled in the last one alone.
 */
#include "lab/link/advise.h"

#include <algorithm>

namespace kf::lab {
namespace {

std::string percent(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %%", 100 * v);
    return buf;
}

// `format` must take exactly one double; a result beyond 31 characters is cut.
std::string fixed(double v, const char *format = "%.3f") {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// The best-ranked entry of `module` at a depth of at most `max_depth`, or nullptr.
const AdviceEntry *best_of(const std::vector<AdviceEntry> &ranked, const std::string &module,
                           int max_depth = 1 << 30) {
    // The list is in ranking order already, so the first match is the best one. The default limit,
    // 1 << 30, lies far above DEPTH_MAX and so excludes no depth a user can type. The pointer
    // refers into `ranked` and holds until that vector changes.
    for (const auto &e : ranked)
        if (e.row.module == module && e.row.depth <= max_depth)
            return &e;
    return nullptr;
}

} // namespace

// On false `goal` keeps its earlier value, so the caller has to test the result.
bool parse_advice_goal(const std::string &text, AdviceGoal &goal) {
    if (text == "delivery")
        goal = AdviceGoal::Delivery;
    else if (text == "goodput")
        goal = AdviceGoal::Goodput;
    else
        return false;
    return true;
}

// Gives the words parse_advice_goal reads. A further goal needs a case here too, or it would be
// named "delivery".
const char *advice_goal_name(AdviceGoal goal) {
    return goal == AdviceGoal::Goodput ? "goodput" : "delivery";
}

const char *advice_goal_reason(AdviceGoal goal) {
    return goal == AdviceGoal::Goodput
               ? "goodput (payload bits per channel bit) counts when every lost frame is sent "
                 "again; without retries use --goal delivery, which can choose a stronger code"
               : "delivery (the share of frames intact) counts when a lost frame is not sent "
                 "again (beacons, broadcasts, UI frames); with retries use --goal goodput, which "
                 "weighs the rate a code costs";
}

// Built on the first call and kept until the program ends, so the reference stays valid for
// callers.
const std::vector<int> &advice_depths() {
    static const std::vector<int> depths = {1, 2, 4, 8, 16, 32, 64};
    return depths;
}

Advice rank_advice(const std::vector<ReportRow> &rows, AdviceGoal goal) {
    Advice advice;
    advice.goal = goal;
    // A row without frames has no rates to rank, and its frame count would be the divisor of the
    // framing share below.
    for (const auto &row : rows)
        if (row.result.error.empty() && row.result.frames > 0)
            advice.ranked.push_back({row});
    const bool by_goodput = goal == AdviceGoal::Goodput;
    // Both lambdas follow the goal, so the order and the test for ties use the same measure.
    auto value = [&](const ReportRow &r) { return by_goodput ? r.goodput : r.intact_rate; };
    auto interval = [&](const ReportRow &r) { return by_goodput ? r.goodput_ci : r.intact_ci; };
    // Stable, so rows equal in both measures keep their input order and the same rows give the
    // same advice.
    std::stable_sort(advice.ranked.begin(), advice.ranked.end(),
                     [&](const AdviceEntry &a, const AdviceEntry &b) {
                         // Equal delivery: the cheaper in rate first.
                         if (value(a.row) != value(b.row))
                             return value(a.row) > value(b.row);
                         return a.row.goodput > b.row.goodput;
                     });
    if (advice.ranked.empty())
        return advice;
    const AdviceEntry &best = advice.ranked.front();
    // Looking at the front entry alone relies on no later entry having an intact frame when this
    // one has none. The return comes before the texts are made, which is why print_advice tests
    // `delivered` before using them.
    if (best.row.result.intact == 0) {
        advice.delivered = false;
        advice.tied = 0;
        return advice;
    }
    // The best counts itself. If its interval is [0.95, 0.98], an entry whose interval reaches up
    // to 0.96 counts as tied, and one that ends at 0.94 does not.
    advice.tied = static_cast<size_t>(
        std::count_if(advice.ranked.begin(), advice.ranked.end(), [&](const AdviceEntry &e) {
            return interval(e.row).high >= interval(best.row).low;
        }));

    const ReportRow &b = best.row;
    advice.recommendation =
        b.depth > 0 ? b.module + " at depth " + std::to_string(b.depth) : b.module;
    if (b.depth > 0) {
        // The depths of the same module that the measurement cannot tell from the best.
        int lo = b.depth, hi = b.depth;
        for (size_t i = 0; i < advice.tied; ++i)
            if (advice.ranked[i].row.module == b.module) {
                lo = std::min(lo, advice.ranked[i].row.depth);
                hi = std::max(hi, advice.ranked[i].row.depth);
            }
        advice.depth_line = "type " + std::to_string(b.depth) + " into the depth field of " +
                            b.module + " on both stations";
        if (lo != hi)
            advice.depth_line += " (depths " + std::to_string(lo) + " to " + std::to_string(hi) +
                                 " do as well within the intervals)";
    } else {
        advice.depth_line = b.module == "none" ? "load no coding module"
                                               : "no depth to type: " + b.module + " has none";
    }

    // Why: the best beside the alternatives an operator would weigh.
    std::string why = advice.recommendation + " delivers " + percent(b.intact_rate) +
                      " of the frames intact, goodput " + fixed(b.goodput);
    std::vector<std::string> others;
    // An alternative that did not run, or that is the recommended series itself, is left out.
    auto beside = [&](const AdviceEntry *e, const std::string &name) {
        if (e != nullptr && e->row.series() != b.series())
            others.push_back(name + " " + percent(e->row.intact_rate) + " (goodput " +
                             fixed(e->row.goodput) + ")");
    };
    if (b.depth > 1)
        beside(best_of(advice.ranked, b.module, 1), b.module + " without interleaving");
    if (b.module != "fecplain")
        beside(best_of(advice.ranked, "fecplain"), "fecplain");
    if (b.module != "none")
        beside(best_of(advice.ranked, "none"), "uncoded");
    for (size_t i = 0; i < others.size(); ++i)
        why += (i == 0 ? ", against " : ", ") + others[i];
    if (b.module == "none")
        why +=
            by_goodput
                ? ": the channel is clean enough that coding costs more rate than it saves frames"
                : ": no code delivers more frames here beyond the intervals";
    else if (b.depth > 1) {
        // Interleaving earns its place only where depth 1 falls short beyond the intervals.
        const AdviceEntry *flat = best_of(advice.ranked, b.module, 1);
        // Depth 1 falls short when its whole goodput interval lies below the best's, say up to
        // 0.41 against 0.45 and more. A missing depth 1 entry takes the same branch.
        if (flat == nullptr || flat->row.goodput_ci.high < b.goodput_ci.low)
            why += ": interleaving spreads each burst over " + std::to_string(b.depth) +
                   " codewords, few enough nibbles in each to correct";
        else
            why += ": the depth makes no difference here beyond the intervals (the errors come "
                   "alone, not in bursts)";
    }
    // The cast keeps the division in floating point: 30 frames of 1000 give "3.0 %".
    if (b.framing != "raw" && b.result.framing_lost > 0)
        why += "; " + percent(static_cast<double>(b.result.framing_lost) / b.result.frames) +
               " of the frames are lost to " + b.framing + " framing, which no code can repair";
    advice.why = why;
    return advice;
}

void print_advice(std::FILE *out, const Advice &advice, const std::string &channel) {
    if (advice.ranked.empty()) {
        std::fprintf(out, "advice: no point ran\n");
        return;
    }
    const int length = advice.ranked.front().row.length;
    std::fprintf(out, "%d-byte frames over %s, ranked by %s:\n", length, channel.c_str(),
                 advice.goal == AdviceGoal::Goodput
                     ? "goodput (payload bits per channel bit, --goal goodput)"
                     : "delivery (frames intact without retries, --goal delivery)");
    std::fprintf(out, "  %-4s %-22s %-26s %-28s\n", "rank", "module", "byte-exact [95% CI]",
                 "goodput [95% CI]");
    for (size_t i = 0; i < advice.ranked.size(); ++i) {
        const AdviceEntry &e = advice.ranked[i];
        // Value and interval are joined first, so that the column width applies to them as a
        // whole; "0.9876 [0.9800,0.9920]" takes 22 characters.
        char intact[48], goodput[48];
        std::snprintf(intact, sizeof intact, "%.4f [%.4f,%.4f]", e.row.intact_rate,
                      e.row.intact_ci.low, e.row.intact_ci.high);
        std::snprintf(goodput, sizeof goodput, "%.4f [%.4f,%.4f]", e.row.goodput,
                      e.row.goodput_ci.low, e.row.goodput_ci.high);
        std::fprintf(out, "  %-4zu %-22s %-26s %-28s%s\n", i + 1, e.row.series().c_str(), intact,
                     goodput, i > 0 && i < advice.tied ? " tied with the best" : "");
    }
    // The table is out by now, so the operator still sees the measured rates; the lines below are
    // skipped because their texts are empty.
    if (!advice.delivered) {
        std::fprintf(out,
                     "advice: none: no module at any depth delivered one frame intact over this "
                     "channel; no coding makes this link work.\n");
        return;
    }
    std::fprintf(out, "advice: use %s; %s.\n", advice.recommendation.c_str(),
                 advice.depth_line.c_str());
    std::fprintf(out, "why:    %s.\n", advice.why.c_str());
    std::fprintf(out, "goal:   %s.\n", advice_goal_reason(advice.goal));
}

} // namespace kf::lab
