#pragma once
// The subcommands of kisslab; each returns the process exit code.
#include "simulation.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kf::lab {

struct ChannelOptions {
    std::optional<double> bsc;
    std::optional<double> ebn0_db;
    std::string ge;
};

struct StreamOptions {
    std::string module;
    std::string input; // empty or "-": standard input
    int depth = -1;
    size_t chunk = 256;
};

struct SimulateOptions {
    std::string module;
    ChannelOptions channel;
    int length = 100;
    int depth = -1;
    uint64_t seed = 1;
    Limits limits;
};

struct SweepCommandOptions {
    std::string modules = "all";
    std::string bsc;
    std::string ebn0;
    std::vector<std::string> ge;
    int length = 100;
    int depth = -1;
    uint64_t seed = 1;
    Limits limits;
    double time_budget = 0;
    unsigned jobs = 0; // 0: one per processor
    std::string out_dir = "out";
    std::string name = "sweep";
    bool plot = true;
};

int command_info(const std::string &dist_dir, const std::string &module);
int command_stream(const std::string &dist_dir, const StreamOptions &options, bool transmit);
int command_simulate(const std::string &dist_dir, const SimulateOptions &options);
int command_sweep(const std::string &dist_dir, const SweepCommandOptions &options);

// Seed of a point from the run's seed and what the point is, so that the same point gives the
// same result in any sweep and in simulate.
uint64_t seed_for_point(uint64_t run_seed, const std::string &chain, const ChannelParams &channel,
                        int length, int depth);

} // namespace kf::lab
