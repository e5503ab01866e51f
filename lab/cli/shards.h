#pragma once
// A sweep split into shards for several machines: shard K of N runs the grid's points K-1,
// K-1+N, K-1+2N, ..., so that every shard gets points of every module and channel. A digest of
// the whole grid tells whether shards come from the same sweep.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kf::lab {

inline constexpr unsigned SHARDS_MAX = 100000;

struct Shard {
    unsigned index = 1; // 1 to count
    unsigned count = 1;
};

// "K/N" with 1 <= K <= N <= SHARDS_MAX; throws UsageError naming `what` otherwise.
Shard parse_shard(std::string_view text, std::string_view what);

// Whether point `point` (from 0) of the grid belongs to the shard.
inline bool in_shard(size_t point, const Shard &shard) {
    return point % shard.count == shard.index - 1;
}

// A digest of the texts that describe every point of a grid in order (16 hex digits).
std::string grid_digest(const std::vector<std::string> &points);

} // namespace kf::lab
