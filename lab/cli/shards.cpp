/*
 * Reads which shard of a sweep to run, and condenses the descriptions of a grid's points into a
 * short text that can be compared between shards.
 */
#include "lab/cli/shards.h"

#include "lab/cli/validate.h"

#include <cstdio>

namespace kf::lab {

Shard parse_shard(std::string_view text, std::string_view what) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        throw UsageError(std::string(what) + ": K/N, the shard K of N (1 <= K <= N), not '" +
                         std::string(text) + "'");
    Shard shard;
    // The count is read first because it bounds the index: 3/8 passes and 9/8 is refused. Its
    // minimum of 1 also keeps the modulo in in_shard from dividing by zero.
    shard.count = static_cast<unsigned>(
        parse_whole(text.substr(slash + 1), what, 1, SHARDS_MAX, WholeForm::Digits));
    shard.index = static_cast<unsigned>(
        parse_whole(text.substr(0, slash), what, 1, shard.count, WholeForm::Digits));
    return shard;
}

std::string grid_digest(const std::vector<std::string> &points) {
    // FNV-1a over the texts, each closed by a newline.
    uint64_t hash = 0xcbf29ce484222325ULL;
    auto add = [&](unsigned char c) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    };
    for (const auto &point : points) {
        for (char c : point)
            add(static_cast<unsigned char>(c));
        // Without the terminator, the points "ab", "c" would hash like "a", "bc". The order of the
        // points matters too.
        add('\n');
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace kf::lab
