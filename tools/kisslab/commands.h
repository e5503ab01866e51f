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
    int kiss_port = -1; // >= 0: the plain side speaks standard KISS on this port
};

// The framing of the simulated line.
struct FramingOptions {
    std::string framing = "raw";
    bool deliver_partial = false;
};

struct SimulateOptions {
    std::string module;
    ChannelOptions channel;
    FramingOptions framing;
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
    std::vector<std::string> ge_family;
    FramingOptions framing;
    std::vector<int> lengths = {100};
    int depth = -1;
    uint64_t seed = 1;
    Limits limits;
    double time_budget = 0;
    unsigned jobs = 0; // 0: one per processor
    std::string out_dir = "out";
    std::string name = "sweep";
    bool plot = true;
};

struct AdviseOptions {
    ChannelOptions channel;
    std::string capture; // fit the channel to this capture instead
    int kiss_port = -1;  // of the capture
    FramingOptions framing;
    int length = 100;
    uint64_t seed = 1;
    Limits limits;
    double time_budget = 0;
    unsigned jobs = 0;
};

struct FitOptions {
    std::string capture;
    int kiss_port = -1;
    int guard = 32; // errors closer than this many bits belong to one burst
};

struct GenOptions {
    std::string output; // "-": standard output
    std::string shape = "random";
    int length = 100;
    uint64_t count = 1000;
    bool repeat = false;    // one frame, repeated, as for a measurement
    int kiss_port = -1;     // >= 0: standard KISS frames of this port, without FCS
    ChannelOptions channel; // none given: frames as sent
    FramingOptions framing;
    uint64_t seed = 1;
};

int command_info(const std::string &dist_dir, const std::string &module);
int command_stream(const std::string &dist_dir, const StreamOptions &options, bool transmit);
int command_simulate(const std::string &dist_dir, const SimulateOptions &options);
int command_sweep(const std::string &dist_dir, const SweepCommandOptions &options);
int command_advise(const std::string &dist_dir, const AdviseOptions &options);
int command_fit(const FitOptions &options);
int command_gen(const GenOptions &options);

// The one channel of --bsc, --ebn0 or --ge; false and the reason when not exactly one is
// given or it does not parse.
bool channel_from_options(const ChannelOptions &options, ChannelParams &params, std::string &error);
bool framing_from_options(const FramingOptions &options, Framing &framing, std::string &error);

// Seed of a point from the run's seed and what the point is, so that the same point gives the
// same result in any sweep and in simulate.
uint64_t seed_for_point(uint64_t run_seed, const std::string &chain, const ChannelParams &channel,
                        int length, int depth);

} // namespace kf::lab
