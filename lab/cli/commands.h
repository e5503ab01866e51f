#pragma once
// The subcommands of kisslab; each returns the process exit code. Usage errors come out as
// UsageError (validate.h) and failed writes as OutputError (output_file.h); main turns them into
// exit codes 2 and 1.
#include "lab/cli/validate.h"
#include "lab/link/capture.h"
#include "lab/link/simulation.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kf::lab {

// The documented exit codes.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_RUN_FAILURE = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_INTERRUPTED = 130;

// What every command knows of the run.
struct RunContext {
    std::string dist_dir;          // the directory of the modules
    bool dist_given = false;       // named by --dist
    std::vector<std::string> argv; // the command line as given
    std::string version;
};

struct ChannelOptions {
    std::optional<double> bsc;
    std::optional<double> ebn0_db;
    std::optional<ChannelParams> ge;
};

struct StreamOptions {
    std::string module;
    std::string input; // empty or "-": standard input
    std::optional<int> depth;
    size_t chunk = 256;
    std::optional<int> kiss_port; // the plain side speaks standard KISS on this port
};

// The framing of the simulated line.
struct FramingOptions {
    Framing framing = Framing::Raw;
    bool deliver_partial = false; // hdlc: hand on frames that are not whole octets, cut
};

struct SimulateOptions {
    std::string module; // a chain, with "@DEPTH" or not
    ChannelOptions channel;
    FramingOptions framing;
    int length = 100;
    std::optional<int> depth;
    uint64_t seed = 1;
    Limits limits;
    bool json = false;
};

struct SweepCommandOptions {
    std::vector<ModuleSpec> modules = {ModuleSpec{"all", std::nullopt, "all"}};
    std::vector<double> bsc;
    std::vector<double> ebn0;
    std::vector<ChannelParams> ge; // --ge and the channels of --ge-family
    FramingOptions framing;
    std::vector<int> lengths = {100};
    std::optional<int> depth;
    uint64_t seed = 1;
    Limits limits;
    double time_budget = 0;
    unsigned jobs = 0; // 0: one per processor
    std::string out_dir = "out";
    std::string name = "sweep";
    bool plot = true;
    bool json = false;
};

struct AdviseOptions {
    ChannelOptions channel;
    std::string capture;                          // fit the channel to this capture instead
    std::optional<int> kiss_port;                 // of the capture
    uint64_t max_capture = DEFAULT_CAPTURE_LIMIT; // bytes of frames the capture may hold
    FramingOptions framing;
    int length = 100;
    uint64_t seed = 1;
    Limits limits;
    double time_budget = 0;
    unsigned jobs = 0;
};

struct FitOptions {
    std::string capture;
    std::optional<int> kiss_port;
    uint64_t max_capture = DEFAULT_CAPTURE_LIMIT; // bytes of frames the capture may hold
    int guard = 32; // errors at most this many bits apart belong to one burst
};

struct GenOptions {
    std::string output; // "-": standard output
    std::string shape = "random";
    int length = 100;
    uint64_t count = 1000;
    bool repeat = false;          // one frame, repeated, as for a measurement
    std::optional<int> kiss_port; // standard KISS frames of this port, without FCS
    ChannelOptions channel;       // none given: frames as sent
    FramingOptions framing;
    uint64_t seed = 1;
};

int command_info(const RunContext &context, const std::string &module);
int command_stream(const RunContext &context, const StreamOptions &options, bool transmit);
int command_simulate(const RunContext &context, const SimulateOptions &options);
int command_sweep(const RunContext &context, const SweepCommandOptions &options);
int command_advise(const RunContext &context, const AdviseOptions &options);
int command_fit(const FitOptions &options);
int command_gen(const GenOptions &options);

// The one channel of --bsc, --ebn0 or --ge; throws UsageError unless exactly one is given.
ChannelParams channel_from_options(const ChannelOptions &options);
// Refuses --deliver-partial without HDLC framing.
void check_framing(const FramingOptions &options);

// Seed of a point from the run's seed and what the point is, so that the same point gives the
// same result in any sweep and in simulate.
uint64_t seed_for_point(uint64_t run_seed, const std::string &chain, const ChannelParams &channel,
                        int length, int depth);

// The exit code of a module that cannot be used: 2 for a name that is neither a known module
// nor a file, 1 for a module that is not built or does not load.
int module_failure_code(const std::string &name);

// The simulate command that gives the point's counts again: its chain as given, the exact
// channel, length, depth, run seed and the number of frames the point ran.
std::string reproduce_command(const RunContext &context, const std::string &chain,
                              const PointSetup &setup, uint64_t run_seed, uint64_t frames);

// The command line quoted for a POSIX shell.
std::string shell_command(const std::vector<std::string> &argv);

// The time now, "2026-01-31T12:00:00Z".
std::string utc_timestamp();

} // namespace kf::lab
